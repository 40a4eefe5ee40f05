// The path style the dialog program works in on this host: POSIX paths, case-sensitive names.
#pragma once

#include "platform/dos/path.h"

namespace vandrel::ui {
inline constexpr dos::PathStyle kHostPathStyle = dos::PathStyle::Posix;
}  // namespace vandrel::ui
