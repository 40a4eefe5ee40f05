// Output files of the batch command: left alone when their bytes are already there, replaced
// whole otherwise (owner, group, permission bits and symbolic links kept; other hard links keep
// the old bytes), the old file whole after a failed write or a kill, and the checks made before
// a run.
#include "cli/output_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>

#include <gtest/gtest.h>

#include "platform/dos/file_replace.h"
#include "tests/cli/batch_process.h"
#include "tests/support/child_process.h"

namespace vandrel::cli::testing {
namespace {

namespace fs = std::filesystem;

struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Sets the modification time a year and more into the past, so that any write shows.
void MakeOld(const fs::path& path) {
  struct timespec times[2] = {{1600000000, 123}, {1600000000, 123}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

using vandrel::testing::ChildEnd;
using vandrel::testing::LimitFileSize;
using vandrel::testing::RunInChildProcess;

// proto.h holding bytes, and other.h a second name of it.
void MakeHardLinkedOutput(const ScratchDirectory& dir, const std::string& bytes) {
  WriteBytes(dir / "proto.h", bytes);
  fs::create_hard_link(dir / "proto.h", dir / "other.h");
}

std::size_t EntriesIn(const fs::path& directory) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

TEST(WriteIfChanged, equal_bytes_leave_the_file_alone_time_included) {
  ScratchDirectory dir;
  WriteBytes(dir / "proto.h", "same\r\n");
  MakeOld(dir / "proto.h");
  struct stat before = StatOf(dir / "proto.h");
  EXPECT_EQ(WriteIfChanged((dir / "proto.h").string(), "same\r\n"), WriteResult::Unchanged);
  struct stat after = StatOf(dir / "proto.h");
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(WriteIfChanged, other_bytes_replace_the_file_keeping_its_permission_bits) {
  ScratchDirectory dir;
  WriteBytes(dir / "proto.h", "old, and longer than the new\r\n");
  fs::permissions(dir / "proto.h", fs::perms(0604));
  struct stat before = StatOf(dir / "proto.h");
  EXPECT_EQ(WriteIfChanged((dir / "proto.h").string(), "new\r\n"), WriteResult::Written);
  EXPECT_EQ(ReadBytes(dir / "proto.h"), "new\r\n");
  struct stat after = StatOf(dir / "proto.h");
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old one
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);  // no temporary file left
}

TEST(WriteIfChanged, a_new_file_gets_0666_less_the_umask) {
  ScratchDirectory dir;
  mode_t old = umask(027);
  WriteResult result = WriteIfChanged((dir / "proto.h").string(), "");
  umask(old);
  EXPECT_EQ(result, WriteResult::Written);
  EXPECT_EQ(StatOf(dir / "proto.h").st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(dir / "proto.h"), "");
}

TEST(WriteIfChanged, a_symbolic_link_stays_a_link_to_the_new_bytes) {
  ScratchDirectory dir;
  fs::create_directory(dir / "real");
  WriteBytes(dir / "real/proto.h", "old\r\n");
  fs::create_symlink("real/proto.h", dir / "proto.h");
  fs::create_symlink("real/missing.h", dir / "dangling.h");
  EXPECT_EQ(WriteIfChanged((dir / "proto.h").string(), "new\r\n"), WriteResult::Written);
  EXPECT_EQ(WriteIfChanged((dir / "dangling.h").string(), "made\r\n"), WriteResult::Written);
  EXPECT_TRUE(fs::is_symlink(dir / "proto.h"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.h"));
  EXPECT_EQ(ReadBytes(dir / "real/proto.h"), "new\r\n");
  EXPECT_EQ(ReadBytes(dir / "real/missing.h"), "made\r\n");
  EXPECT_EQ(EntriesIn(dir / "real"), 2u);
}

// A file with other hard links is replaced as any other: its other names keep the old bytes.
TEST(WriteIfChanged, a_file_with_other_hard_links_is_replaced_and_its_other_names_keep_the_old_bytes) {
  ScratchDirectory dir;
  MakeHardLinkedOutput(dir, "old, and longer than the new\r\n");
  ino_t inode = StatOf(dir / "proto.h").st_ino;
  EXPECT_EQ(WriteIfChanged((dir / "proto.h").string(), "new\r\n"), WriteResult::Written);
  EXPECT_EQ(ReadBytes(dir / "proto.h"), "new\r\n");
  EXPECT_EQ(ReadBytes(dir / "other.h"), "old, and longer than the new\r\n");
  EXPECT_NE(StatOf(dir / "proto.h").st_ino, inode);
  EXPECT_EQ(StatOf(dir / "other.h").st_nlink, 1u);
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

// Killed in the middle of writing the new bytes: every name of the output still has the old.
TEST(WriteIfChanged, a_process_killed_while_it_writes_leaves_every_name_of_the_output_whole) {
  ScratchDirectory dir;
  const std::string before = "old\r\n";
  MakeHardLinkedOutput(dir, before);
  const ChildEnd end = RunInChildProcess([&dir] {
    struct DyingSteps : dos::FileReplaceSteps {
      bool WriteAndFlush(int fd, std::string_view bytes) override {
        dos::FileReplaceSteps::WriteAndFlush(fd, bytes.substr(0, bytes.size() / 2));
        raise(SIGKILL);
        return false;
      }
    } dying;
    WriteIfChanged((dir / "proto.h").string(), std::string(10000, 'n'), 1, &dying);
    return 0;
  });
  ASSERT_TRUE(end.killed);
  EXPECT_EQ(ReadBytes(dir / "proto.h"), before);
  EXPECT_EQ(ReadBytes(dir / "other.h"), before);
}

// Run as root, the replaced file keeps its owner and group, not root's.
TEST(WriteIfChanged, a_replaced_file_keeps_its_owner_and_group) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  ScratchDirectory dir;
  WriteBytes(dir / "proto.h", "old\r\n");
  ASSERT_EQ(chown((dir / "proto.h").c_str(), 65534, 65534), 0);   // nobody:nogroup
  fs::permissions(dir / "proto.h", fs::perms(0640));
  EXPECT_EQ(WriteIfChanged((dir / "proto.h").string(), "new\r\n"), WriteResult::Written);
  const struct stat after = StatOf(dir / "proto.h");
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(dir / "proto.h"), "new\r\n");
}

// A path as long as the host allows (4087 bytes) is replaced, although a temporary name made
// from it would not fit: the temporary file is named in its directory.
TEST(WriteIfChanged, a_path_near_the_hosts_limit_is_replaced) {
  ScratchDirectory dir;
  std::string path = dir.path().string();
  while (path.size() + 1 + 200 + 1 + 10 < 4087) {
    path += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path.size();
  }
  path += "/" + std::string(4087 - path.size() - 1, 'p');
  ASSERT_EQ(path.size(), 4087u);
  EXPECT_EQ(WriteIfChanged(path, "first\r\n"), WriteResult::Written);
  EXPECT_EQ(WriteIfChanged(path, "second\r\n"), WriteResult::Written);
  std::string bytes(16, '\0');
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  bytes.resize(static_cast<std::size_t>(read(fd, bytes.data(), bytes.size())));
  close(fd);
  EXPECT_EQ(bytes, "second\r\n");
  EXPECT_EQ(EntriesIn(dos::DirectoryOf(path)), 1u);
}

// A full disk (here: the limit on a file's size, between the old and the new length) fails the
// new file: every name of the old output keeps its bytes.
TEST(WriteIfChanged, a_full_disk_leaves_a_hard_linked_output_whole) {
  ScratchDirectory dir;
  const std::string before = "old\r\n";
  MakeHardLinkedOutput(dir, before);
  const ChildEnd end = RunInChildProcess([&dir] {
    if (!LimitFileSize(64)) return 10;
    return WriteIfChanged((dir / "proto.h").string(), std::string(5000, 'n')) == WriteResult::Failed ? 0 : 1;
  });
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(ReadBytes(dir / "other.h"), before);
}

TEST(WriteIfChanged, devices_and_long_names_are_written_and_a_missing_directory_is_not_made) {
  ScratchDirectory dir;
  EXPECT_EQ(WriteIfChanged("/dev/null", "bytes"), WriteResult::Written);  // a device, as it stands
  std::string longName(NAME_MAX, 'n');  // the temporary name beside it is a short one
  EXPECT_EQ(WriteIfChanged((dir / longName).string(), "long\r\n"), WriteResult::Written);
  EXPECT_EQ(ReadBytes(dir / longName), "long\r\n");
  EXPECT_EQ(WriteIfChanged((dir / longName).string(), "longer\r\n"), WriteResult::Written);
  EXPECT_EQ(ReadBytes(dir / longName), "longer\r\n");
  EXPECT_EQ(WriteIfChanged((dir / "missing/proto.h").string(), "x"), WriteResult::Failed);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Replacement steps that fail: the write (a full disk) or the rename (a crash between them).
class FailingSteps : public dos::FileReplaceSteps {
 public:
  explicit FailingSteps(bool failWrite) : failWrite_(failWrite) {}
  bool WriteAndFlush(int fd, std::string_view bytes) override {
    return !failWrite_ && FileReplaceSteps::WriteAndFlush(fd, bytes);
  }
  bool Rename(int, const std::string&, const std::string&) override { return false; }

 private:
  bool failWrite_;
};

TEST(WriteIfChanged, a_failed_replacement_leaves_the_old_file_whole) {
  for (bool failWrite : {true, false}) {
    ScratchDirectory dir;
    WriteBytes(dir / "proto.h", "old\r\n");
    FailingSteps steps(failWrite);
    WriteResult result = WriteIfChanged((dir / "proto.h").string(), "new\r\n", 1, &steps);
    EXPECT_EQ(result, WriteResult::Failed) << failWrite;
    EXPECT_EQ(ReadBytes(dir / "proto.h"), "old\r\n") << failWrite;
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << failWrite;
  }
}

// Parts written in any order, the last one first.
bool WriteBackwards(engine::OutputParts& parts, std::string_view bytes) {
  for (std::size_t end = bytes.size(); end > 0;) {
    const std::size_t begin = end >= 3 ? end - 3 : 0;
    if (!parts.WriteAt(begin, bytes.substr(begin, end - begin))) return false;
    end = begin;
  }
  return true;
}

TEST(ReplaceByParts, replaces_the_file_as_a_whole_write_does_and_declines_what_is_no_regular_file) {
  ScratchDirectory dir;
  const std::string path = (dir / "proto.h").string();
  WriteBytes(path, "old, and longer than the new\r\n");
  fs::permissions(path, fs::perms(0604));
  const ino_t before = StatOf(path).st_ino;
  const std::string bytes = "#ifndef P\r\nnew text\r\n#endif\r\n";
  auto fill = [&bytes](engine::OutputParts& parts) { return WriteBackwards(parts, bytes); };
  EXPECT_EQ(ReplaceByParts(path, bytes.size(), fill), std::optional<bool>(true));
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_NE(StatOf(path).st_ino, before);
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0604u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);   // no temporary file left

  fs::create_hard_link(path, dir / "other.h");   // replaced too: the other name keeps the old
  const std::string newer = "#ifndef P\r\nnewer text\r\n#endif\r\n";
  EXPECT_EQ(ReplaceByParts(path, newer.size(), [&newer](engine::OutputParts& parts) { return WriteBackwards(parts, newer); }),
            std::optional<bool>(true));
  EXPECT_EQ(ReadBytes(path), newer);
  EXPECT_EQ(ReadBytes(dir / "other.h"), bytes);
  EXPECT_EQ(ReplaceByParts("/dev/null", bytes.size(), fill), std::nullopt);   // a device takes the text whole
}

TEST(ReplaceByParts, a_failed_part_leaves_the_old_file_whole_and_no_temporary_file) {
  ScratchDirectory dir;
  const std::string path = (dir / "proto.h").string();
  WriteBytes(path, "old\r\n");
  struct Failing {
    bool operator()(engine::OutputParts& parts) const { return parts.WriteAt(0, "new") && false; }
  };
  errno = 0;
  EXPECT_EQ(ReplaceByParts(path, 3, Failing()), std::optional<bool>(false));
  EXPECT_NE(errno, 0);
  EXPECT_EQ(ReadBytes(path), "old\r\n");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// A part that the disk has no room for: the write fails with the disk's errno, the old file
// stays whole and the temporary file goes. The full disk is a small tmpfs mounted in a mount
// namespace of a child process of its own (skipped where none can be made).
TEST(ReplaceByParts, a_part_that_finds_the_disk_full_fails_and_leaves_the_old_file_whole) {
  ScratchDirectory dir;
  const std::string path = (dir / "proto.h").string();
  const ChildEnd end = RunInChildProcess([&dir, &path] {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      return 77;
    }
    WriteBytes(path, "old\r\n");
    const std::string part(8192, 'x');
    auto fill = [&part](engine::OutputParts& parts) {
      for (std::size_t offset = 0; offset < (1u << 20); offset += part.size()) {
        if (!parts.WriteAt(offset, part)) return false;
      }
      return true;
    };
    errno = 0;
    if (ReplaceByParts(path, 1u << 20, fill) != std::optional<bool>(false)) return 1;
    if (errno != ENOSPC) return 2;
    if (ReadBytes(path) != "old\r\n") return 3;
    return EntriesIn(dir.path()) == 1 ? 0 : 4;
  });
  if (end.exited && end.code == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0) << "1: not refused, 2: another errno, 3: old file changed, 4: a file left";
}

TEST(OutputMayBeWritten, as_the_dialogs_run_finds_out_by_creating_the_file) {
  ScratchDirectory dir;
  WriteBytes(dir / "file.h", "");
  fs::create_directory(dir / "sub");
  const std::pair<fs::path, bool> cases[] = {
      {dir / "file.h", true},
      {dir / "new.h", true},
      {dir / "sub/new.h", true},
      {dir / "missing/new.h", false},
      {dir / "file.h/new.h", false},  // a part of the directory is a regular file
      {dir / "sub", false},           // a directory
      {dir / "sub/", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(OutputMayBeWritten(path.string()), expected) << path;
  }
  EXPECT_EQ(EntriesIn(dir.path()), 2u);  // asking made nothing
}

TEST(CompareWithFile, tells_missing_equal_different_and_unreadable_apart) {
  ScratchDirectory dir;
  WriteBytes(dir / "proto.h", "abc\r\n");
  fs::create_directory(dir / "sub");
  const std::pair<fs::path, FileComparison> cases[] = {
      {dir / "missing.h", FileComparison::Missing}, {dir / "proto.h/x.h", FileComparison::Missing},
      {dir / "proto.h", FileComparison::Equal},     {dir / "sub", FileComparison::Unreadable},
      {"/dev/null", FileComparison::Unreadable},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(CompareWithFile(path.string(), "abc\r\n"), expected) << path;
  }
  EXPECT_EQ(CompareWithFile((dir / "proto.h").string(), "abd\r\n"), FileComparison::Different);
  EXPECT_EQ(CompareWithFile((dir / "proto.h").string(), "abc\n"), FileComparison::Different);
}

// A large output is compared in parts, on one thread or several of the run's pool: a
// difference in any part, at the first or last byte of one, still counts.
TEST(CompareWithFile, finds_a_difference_in_any_part_of_a_large_file) {
  ScratchDirectory dir;
  std::string bytes(21 << 20, 'x');
  for (std::size_t i = 0; i < bytes.size(); i += 977) bytes[i] = static_cast<char>('a' + i % 23);
  WriteBytes(dir / "big.h", bytes);
  for (unsigned jobs : {1u, 4u}) {
    EXPECT_EQ(CompareWithFile((dir / "big.h").string(), bytes, jobs), FileComparison::Equal) << jobs;
    for (std::size_t at : {std::size_t{0}, std::size_t{(4 << 20) - 1}, std::size_t{4 << 20}, bytes.size() - 1}) {
      std::string changed = bytes;
      changed[at] = '#';
      EXPECT_EQ(CompareWithFile((dir / "big.h").string(), changed, jobs), FileComparison::Different) << at << " " << jobs;
    }
  }
}

}  // namespace
}  // namespace vandrel::cli::testing
