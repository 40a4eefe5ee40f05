// One invocation of vandrel-batch: the parsed options turned into a generation run, the checks
// that need the file system, the run itself and its exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "engine/generation.h"
#include "filesets/fileset_store.h"

namespace vandrel::cli {

inline constexpr int kExitSuccess = 0;  // every file read, the output written
inline constexpr int kExitFailure = 1;  // a file not read, or the output not written
inline constexpr int kExitUsage = 2;    // the command line is wrong; nothing was run

// The threads a run uses when -j is not given: the cores this process may run on.
unsigned DefaultJobCount();
// The most threads a run uses: a larger -j is taken as this, without a word.
unsigned MaxJobCount();

// The run the options ask for: each value from the command line, else from the fileset when
// there is one, else the default (the dialog's start state); in-memory passes on
// DefaultJobCount() threads (-j: at most MaxJobCount(), and never more than the files) unless
// --temp-file, which runs on one thread. The options' files move into the request (an options
// object passed as an rvalue gives its list up).
engine::RunRequest BuildRunRequest(BatchOptions options, const filesets::FilesetRecord* fileset = nullptr);

// True when both paths name the same file: the same device and inode when both exist,
// else the same absolute path once ".", ".." and symbolic links are resolved.
bool NameSameFile(const std::string& first, const std::string& second);

// The first source that the output path names, or nullptr. Standard output names none.
const std::string* SourceNamedByOutput(const engine::RunRequest& request);

// The most an argument file (@FILE) may hold: room for a million long paths, and a stop to a
// file that would take the memory of the run (a growing log given by mistake).
inline constexpr std::size_t kArgumentFileLimit = 64u << 20;  // 64 MiB

// The bytes of an argument file (@FILE): a regular file or a pipe (a FIFO, <(...), /dev/stdin
// on a pipe) of at most kArgumentFileLimit bytes; else why it cannot be used.
ArgumentFileContents ReadArgumentFile(const std::string& path);
// The bytes of a file list (--files-from): standard input for "-" (whatever it is, up to the
// same limit), else the file as ReadArgumentFile reads it.
ArgumentFileContents ReadFileList(const std::string& path);

// The whole command: arguments are argv[1] on. Help and version go to standard output,
// messages to standard error through the console back end.
int RunBatchCommand(const std::vector<std::string>& arguments);
// The same from main's own arguments; memory that runs out while they are copied is reported
// as in the run.
int RunBatchCommand(int argc, char** argv);

}  // namespace vandrel::cli
