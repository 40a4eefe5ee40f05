// The settings file's path, kept for the whole run of the dialog program.
#include "ui/settings_place.h"

#include <utility>

namespace vandrel::ui {
namespace {

// For the whole process: the dialog's steps run from its dialog procedures, which carry no
// context of ours, and start-up locates the file once for all of them.
std::string& CurrentSettingsPath() {
  static std::string path;
  return path;
}

}  // namespace

void SetSettingsFilePath(std::string path) { CurrentSettingsPath() = std::move(path); }

const std::string& SettingsFilePath() { return CurrentSettingsPath(); }

}  // namespace vandrel::ui
