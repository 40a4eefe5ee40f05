// The kernel calls (program file name, formatted text) and the three-dimensional drawing.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/winapi.h"

namespace {

// The target of /proc/self/exe, of any length; empty on failure.
std::string ReadProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);  // possibly cut: try again with more room
  }
}

}  // namespace

int GetModuleFileName(HINSTANCE, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = '\0';
  std::string path = ReadProgramPath();
  if (path.empty() || path.size() + 1 > static_cast<std::size_t>(capacity)) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<int>(path.size());
}

int wsprintf(char* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsprintf(buffer, format, arguments);  // unbounded, as the Windows call is
  va_end(arguments);
  return length;
}

std::string FormatText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list measuring;
  va_copy(measuring, arguments);
  int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  }
  va_end(arguments);
  return text;
}

// The drawing is one switch of the back end; the results are ignored by the callers.
BOOL Ctl3dRegister(HINSTANCE) {
  CurrentWinBackend().Set3dDrawing(true);
  return TRUE;
}

BOOL Ctl3dAutoSubclass(HINSTANCE) {
  CurrentWinBackend().Set3dDrawing(true);
  return TRUE;
}

BOOL Ctl3dUnregister(HINSTANCE) {
  CurrentWinBackend().Set3dDrawing(false);
  return TRUE;
}
