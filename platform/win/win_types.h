// The basic Windows type names (BOOL, UINT, WPARAM, HWND, ...) and their helpers, apart from the
// calls: code that only speaks these types (the settings-file functions) needs no Windows layer.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Basic types. Handles are pointers into the dialog model (dialog_model.h).

using BOOL = int;
using UINT = unsigned int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
// Wider than on Windows 3.1: a parameter must be able to carry a pointer on this host.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct WindowObject;                  // a dialog or one of its controls
using HWND = WindowObject*;
struct ResourceTable;                 // the program's resources: dialog templates and icons
using HINSTANCE = const ResourceTable*;
enum class CursorShape { Arrow, Wait };
struct CursorObject { CursorShape shape; };
using HCURSOR = const CursorObject*;

using DLGPROC = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
using FARPROC = DLGPROC;

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr WORD LOWORD(LPARAM value) { return static_cast<WORD>(static_cast<std::uintptr_t>(value) & 0xFFFF); }
constexpr WORD HIWORD(LPARAM value) {
  return static_cast<WORD>((static_cast<std::uintptr_t>(value) >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(high) << 16) | low);
}
