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

// The first source that the output path names, or nullptr. Standard output names none.
const std::string* SourceNamedByOutput(const engine::RunRequest& request);

// The whole command: arguments are argv[1] on. Help and version go to standard output,
// messages to standard error through the console back end.
int RunBatchCommand(const std::vector<std::string>& arguments);
// The same from main's own arguments; memory that runs out while they are copied is reported
// as in the run.
int RunBatchCommand(int argc, char** argv);

}  // namespace vandrel::cli
