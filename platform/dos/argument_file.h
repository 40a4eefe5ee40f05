// Reading a file of arguments whole (an @FILE, a --files-from list): a regular file or a pipe
// of bounded size, read straight into memory; a device, a directory or a file over the bound
// is refused with the reason.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vandrel::dos {

// What reading an argument file gave: its bytes, or why it could not be read.
struct ArgumentFileContents {
  std::optional<std::string> bytes;
  std::string failure;  // the system's reason, "not a regular file or pipe" or "too large"
};

// The most an argument file may hold: room for a million long paths, and a stop to a file that
// would take the memory of the run (a growing log given by mistake).
inline constexpr std::size_t kArgumentFileLimit = 64u << 20;  // 64 MiB

// The bytes of an argument file: a regular file or a pipe (a FIFO, <(...), /dev/stdin on a
// pipe) of at most kArgumentFileLimit bytes; else why it cannot be used.
ArgumentFileContents ReadArgumentFile(const std::string& path);
// The bytes of a file list: standard input for "-", as the Linux tools take it (whatever it
// is, up to the same limit), else the file as ReadArgumentFile reads it.
ArgumentFileContents ReadFileList(const std::string& path);

}  // namespace vandrel::dos
