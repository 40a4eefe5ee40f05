// The settings file's path, kept for the whole run of the dialog program.
#include "ui/settings_place.h"

#include <utility>

namespace vandrel::ui {
namespace {

std::string& CurrentSettingsPath() {
  static std::string path;
  return path;
}

}  // namespace

void SetSettingsFilePath(std::string path) { CurrentSettingsPath() = std::move(path); }

const std::string& SettingsFilePath() { return CurrentSettingsPath(); }

}  // namespace vandrel::ui
