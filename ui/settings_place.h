// The settings file of the dialog program: located once by start-up, read and written by the
// dialog's steps (filesets, the source directory).
#pragma once

#include <string>

namespace vandrel::ui {

void SetSettingsFilePath(std::string path);
const std::string& SettingsFilePath();   // empty before start-up has set it

}  // namespace vandrel::ui
