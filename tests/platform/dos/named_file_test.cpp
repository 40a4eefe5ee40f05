// Path identity: two names of one file are one file, whether it exists (device and inode) or
// not yet (the resolved absolute path); an existing file and a missing one never are.
#include "platform/dos/named_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_directory.h"

namespace vandrel::dos {
namespace {

using ScratchDirectory = vandrel::testing::WorkingScratchDirectory;

TEST(NameSameFile, tells_two_names_of_one_file_from_two_files) {
  ScratchDirectory scratch;
  vandrel::testing::WriteBytes("a.c", "a");
  vandrel::testing::WriteBytes("b.c", "b");
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  ASSERT_EQ(::link("a.c", "hard.c"), 0);
  ASSERT_EQ(::symlink("a.c", "soft.c"), 0);
  ASSERT_EQ(::symlink("sub", "linked"), 0);
  const struct {
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {"a.c", "a.c", true},
      {"a.c", "./a.c", true},
      {"a.c", "sub/../a.c", true},
      {"a.c", "hard.c", true},
      {"a.c", "soft.c", true},
      {"a.c", "b.c", false},
      {"new.c", "./new.c", true},           // neither exists yet: the same place
      {"sub/new.c", "linked/new.c", true},  // through a linked directory
      {"sub/new.c", "sub/new.c/", true},
      {"new.c", "other.c", false},
      {"a.c", "missing/../a.c", false},     // one exists, the other cannot be reached
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameSameFile(c.first, c.second), c.same) << c.first << " " << c.second;
    EXPECT_EQ(NameSameFile(c.second, c.first), c.same) << c.second << " " << c.first;
  }
}

TEST(NamedFile, knows_an_opened_file_by_its_identity_and_a_missing_one_by_its_path) {
  ScratchDirectory scratch;
  vandrel::testing::WriteBytes("a.c", "a");
  vandrel::testing::WriteBytes("b.c", "b");
  struct stat a {}, b {};
  ASSERT_EQ(::stat("a.c", &a), 0);
  ASSERT_EQ(::stat("b.c", &b), 0);
  const FileIdentity aIdentity{a.st_dev, a.st_ino}, bIdentity{b.st_dev, b.st_ino};
  const NamedFile existing("./a.c");
  EXPECT_TRUE(existing.IsOpenedFile("a.c", &aIdentity));
  EXPECT_FALSE(existing.IsOpenedFile("a.c", &bIdentity));
  EXPECT_FALSE(existing.IsOpenedFile("a.c", nullptr));   // it exists, so an open that failed was another
  const NamedFile missing("new.c");
  EXPECT_TRUE(missing.IsOpenedFile("./new.c", nullptr));
  EXPECT_FALSE(missing.IsOpenedFile("other.c", nullptr));
  EXPECT_FALSE(missing.IsOpenedFile("new.c", &aIdentity));
}

}  // namespace
}  // namespace vandrel::dos
