// The walk of a source tree: what it takes and leaves out, in byte order of the path whatever
// order the directories keep, and the directory it could not read.
#include "platform/dos/source_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace vandrel::dos {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using ScratchDirectory = vandrel::testing::WorkingScratchDirectory;

void MakeFile(const std::string& path) { vandrel::testing::WriteBytes(path, "int f(void) {}\n"); }

// src/ holds sources at several depths, names that sort differently by path and by name, hidden
// and excluded directories, links to a file, to a directory (a loop) and to nothing.
void MakeTree() {
  for (const char* directory : {"src/sub/deep", "src/.git", "src/build", "src/a", "src/empty"}) {
    fs::create_directories(directory);
  }
  for (const char* file : {"src/main.c", "src/a-b.c", "src/a/z.c", "src/sub/deep/x.c", "src/sub/y.c",
                           "src/.git/hook.c", "src/build/gen.c", "src/notes.txt", "src/tmpl.h.in",
                           "src/.dot.c", "src/sub/skip_me.c"}) {
    MakeFile(file);
  }
  fs::create_symlink("main.c", "src/linked.c");
  fs::create_directory_symlink("..", "src/sub/up");
  fs::create_symlink("missing.c", "src/dangling.c");
}

TEST(SourceTree, takes_the_sources_in_byte_order_of_the_path_and_leaves_out_what_it_should) {
  ScratchDirectory scratch;
  MakeTree();
  struct Case {
    const char* root;
    SourceTreeRules rules;
    Names files;
  };
  const Case cases[] = {
      {"src", {}, {"src/.dot.c", "src/a-b.c", "src/a/z.c", "src/build/gen.c", "src/linked.c", "src/main.c",
                   "src/sub/deep/x.c", "src/sub/skip_me.c", "src/sub/y.c"}},
      {"src/", {{".c"}, {"build", "skip_*"}},
       {"src/.dot.c", "src/a-b.c", "src/a/z.c", "src/linked.c", "src/main.c", "src/sub/deep/x.c", "src/sub/y.c"}},
      {"src", {{".c"}, {"sub/deep"}}, {"src/.dot.c", "src/a-b.c", "src/a/z.c", "src/build/gen.c", "src/linked.c",
                                      "src/main.c", "src/sub/skip_me.c", "src/sub/y.c"}},
      {"src/sub", {{".c", ".h.in"}, {"*.c"}}, {}},
      {"src", {{".h.in", ".txt"}, {}}, {"src/notes.txt", "src/tmpl.h.in"}},
      {"src/empty", {}, {}},
  };
  for (const Case& c : cases) {
    const SourceTree tree = WalkSourceTree(c.root, c.rules);
    EXPECT_EQ(tree.error, 0) << c.root;
    EXPECT_EQ(tree.files, c.files) << c.root;
  }
  EXPECT_EQ(WalkSourceTree("src", {}).directories,
            (Names{"src", "src/a", "src/build", "src/empty", "src/sub", "src/sub/deep"}));
  EXPECT_EQ(WalkSourceTree(".", {{".c"}, {"src/sub"}}).files.size(), 6u);
}

TEST(SourceTree, names_the_directory_it_could_not_read) {
  ScratchDirectory scratch;
  const SourceTree tree = WalkSourceTree("missing", {});
  EXPECT_EQ(tree.failedDirectory, "missing");
  EXPECT_EQ(tree.error, ENOENT);
  EXPECT_TRUE(tree.files.empty());
  MakeFile("plain.c");
  EXPECT_EQ(WalkSourceTree("plain.c", {}).error, ENOTDIR);
  EXPECT_FALSE(IsDirectory("plain.c"));
  EXPECT_TRUE(IsDirectory("."));
}

}  // namespace
}  // namespace vandrel::dos
