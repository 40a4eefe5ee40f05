// The whole-file replacement every written file shares: the way it takes for each kind of
// target, the temporary file it makes and always takes away, and links followed to the file
// they name.
#include "platform/dos/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/scratch_directory.h"

namespace vandrel::dos {
namespace {

namespace fs = std::filesystem;
using vandrel::testing::ReadBytes;
using vandrel::testing::ScratchDirectory;
using vandrel::testing::WriteBytes;

std::size_t EntriesIn(const fs::path& directory) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

TEST(FollowLinks, follows_every_link_at_the_end_of_a_path_to_a_file_or_to_where_it_would_be) {
  ScratchDirectory dir;
  fs::create_directory(dir / "real");
  WriteBytes(dir / "real/file", "x");
  fs::create_symlink("real/file", dir / "one");
  fs::create_symlink("one", dir / "two");
  fs::create_symlink("real/missing", dir / "dangling");
  fs::create_symlink("loop", dir / "loop");
  const std::string base = dir.path().string();
  const struct Case {
    std::string path, followed;
  } cases[] = {
      {base + "/real/file", base + "/real/file"},
      {base + "/two", base + "/real/file"},
      {base + "/dangling", base + "/real/missing"},
      {base + "/loop", base + "/loop"},   // a loop: the path itself, which then fails to open
      {base + "/nothing", base + "/nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(FollowLinks(c.path), c.followed) << c.path;
}

TEST(FileReplacement, takes_the_way_the_target_allows_and_refuses_what_names_no_file) {
  ScratchDirectory dir;
  WriteBytes(dir / "file", "old");
  fs::create_directory(dir / "sub");
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin((dir / "file").string()));
  EXPECT_EQ(replacement.Way(), ReplaceWay::Atomic);
  EXPECT_GE(replacement.TemporaryDescriptor(), 0);
  EXPECT_EQ(EntriesIn(dir.path()), 3u);   // the temporary file beside it
  replacement.Abandon();
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
  EXPECT_EQ(ReadBytes(dir / "file"), "old");

  ASSERT_TRUE(replacement.Begin("/dev/null"));
  EXPECT_EQ(replacement.Way(), ReplaceWay::Streamed);
  EXPECT_EQ(replacement.TemporaryDescriptor(), -1);
  EXPECT_TRUE(replacement.Finish("bytes"));

  const struct Refused {
    std::string path;
    int error;
  } refused[] = {
      {"", ENOENT},
      {(dir / "sub").string(), EISDIR},
      {(dir / "sub").string() + "/", EISDIR},
      {(dir / "missing/file").string(), ENOENT},
  };
  for (const Refused& r : refused) {
    errno = 0;
    EXPECT_FALSE(replacement.Begin(r.path)) << r.path;
    EXPECT_EQ(errno, r.error) << r.path;
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

// The temporary file goes with the object, also when an exception unwinds past it.
TEST(FileReplacement, leaves_no_temporary_file_on_any_way_out) {
  ScratchDirectory dir;
  WriteBytes(dir / "file", "old");
  try {
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin((dir / "file").string()));
    ASSERT_EQ(EntriesIn(dir.path()), 2u);
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  // Written by the caller through the descriptor, then put in place.
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin((dir / "file").string()));
  ASSERT_EQ(write(replacement.TemporaryDescriptor(), "new", 3), 3);
  EXPECT_TRUE(replacement.FinishWritten());
  EXPECT_EQ(ReadBytes(dir / "file"), "new");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace vandrel::dos
