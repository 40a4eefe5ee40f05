// Every way of running the passes gives the same bytes: through the temporary file, in memory
// on one thread, and on several threads, over the fixtures and inputs of our own.
#include <algorithm>
#include <gtest/gtest.h>

#include "tests/cli/batch_process.h"

namespace vandrel::cli::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The C files under a directory, in name order so that every run lists them alike.
Args CFilesUnder(const fs::path& root) {
  Args files;
  if (!fs::is_directory(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".c" || ext == ".C")) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Many small files, so that every thread gets several and the list order has to be restored.
Args ManyCopies(const Args& inputs, const ScratchDirectory& dir, int count) {
  Args copies;
  for (int i = 0; i < count; ++i) {
    std::string name = "copy" + std::to_string(i) + ".c";
    fs::copy_file(inputs[static_cast<std::size_t>(i) % inputs.size()], dir / name);
    copies.push_back(name);
  }
  return copies;
}

class PassModes : public ::testing::Test {
 protected:
  void SetUp() override {
    sources_ = CFilesUnder(VANDREL_CLI_INPUTS);
    Args fixtures = CFilesUnder(VANDREL_FIXTURES);
    sources_.insert(sources_.end(), fixtures.begin(), fixtures.end());
    Args copies = ManyCopies(sources_, dir_, 40);
    sources_.insert(sources_.end(), copies.begin(), copies.end());
  }

  std::string Output(const Args& options) {
    Args args = options;
    args.insert(args.end(), {"-o", "-", "--"});
    args.insert(args.end(), sources_.begin(), sources_.end());
    BatchOutcome outcome = RunBatch(args, dir_.path());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    EXPECT_EQ(outcome.standardError, "");
    return outcome.standardOutput;
  }

  ScratchDirectory dir_;
  Args sources_;
};

TEST_F(PassModes, temp_file_in_memory_and_every_thread_count_give_the_same_bytes) {
  const Args runOptions[] = {
      {"-s", "source"}, {"-s", "name"}, {"-s", "type"},
      {"-s", "source", "--no-align", "--full-path"}, {"-s", "type", "--no-align"},
  };
  for (const Args& options : runOptions) {
    std::string reference = Output([&] { Args a = options; a.push_back("--temp-file"); return a; }());
    ASSERT_GT(reference.size(), 1000u) << "the inputs gave almost nothing";
    for (const char* jobs : {"", "-j1", "-j2", "-j8"}) {
      Args args = options;
      if (*jobs) args.push_back(jobs);
      EXPECT_EQ(Output(args), reference) << options[1] << " " << jobs;
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "Proto000.$$$"));
}

}  // namespace
}  // namespace vandrel::cli::testing
