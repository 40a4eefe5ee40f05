// The whole-file replacement every written file shares: the way it takes for each kind of
// target, the temporary file it makes and always takes away, and links followed to the file
// they name.
#include "platform/dos/file_replace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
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

// Whether the file system of directory makes unnamed files (the default way of a replacement).
bool MakesUnnamedFiles(const fs::path& directory) {
  const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

ReplaceOptions NamedTemporary() {
  ReplaceOptions options;
  options.unnamedTemporary = false;
  return options;
}

// The names in directory that are temporary files of a replacement.
std::vector<std::string> TemporaryNamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (IsTemporaryFileName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
  }
  return names;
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
  for (const Case& c : cases) EXPECT_EQ(FollowLinks(c.path, geteuid()), c.followed) << c.path;
}

// The kernel's rule for links in sticky directories that all may write, with the ids as values:
// the follower owns the link, or the link's owner owns the directory; anywhere else any link.
TEST(MayFollowLink, follows_a_link_in_a_sticky_world_writable_directory_only_of_the_follower_or_the_directory_owner) {
  constexpr uid_t kRoot = 0, kAlice = 1000, kMallory = 1001;
  const struct Case {
    uid_t follower;
    LinkPlace link;
    bool followed;
  } cases[] = {
      {kRoot, {kMallory, 01777, kRoot}, false},     // root in /tmp, another user's link
      {kAlice, {kMallory, 01777, kRoot}, false},
      {kAlice, {kMallory, 01777, kAlice}, false},   // the follower's own directory: still not
      {kAlice, {kMallory, 01003, kRoot}, false},    // sticky and writable by others is enough
      {kMallory, {kMallory, 01777, kRoot}, true},   // one's own link
      {kRoot, {kRoot, 01777, kRoot}, true},
      {kAlice, {kMallory, 01777, kMallory}, true},  // the directory's owner made it
      {kRoot, {kMallory, 00777, kRoot}, true},      // not sticky
      {kRoot, {kMallory, 01775, kRoot}, true},      // not writable by others
      {kRoot, {kMallory, 00755, kMallory}, true},   // a directory of another user's own
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayFollowLink(c.follower, c.link), c.followed)
        << c.follower << " " << c.link.owner << " " << std::oct << c.link.directoryMode << " " << c.link.directoryOwner;
  }
}

// Root writing through a link that another user planted in a sticky directory all may write
// (as /tmp) is refused, naming EACCES as the kernel does, and nothing is written; its own link
// there, and another user's elsewhere, lead to their targets. Needs root to own links as
// another user.
TEST(FileReplacement, refuses_a_link_the_kernel_would_not_follow) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link of another user's takes root";
  ScratchDirectory dir;
  fs::create_directory(dir / "sticky");
  ASSERT_EQ(chmod((dir / "sticky").c_str(), 01777), 0);
  fs::create_directory(dir / "plain");
  WriteBytes(dir / "victim", "precious");
  for (const char* place : {"sticky", "plain"}) {
    fs::create_symlink(dir / "victim", dir / place / "planted");
    ASSERT_EQ(lchown((dir / place / "planted").c_str(), 65534, 65534), 0);
    fs::create_symlink(dir / "victim", dir / place / "own");
  }
  errno = 0;
  EXPECT_FALSE(ReplaceFile((dir / "sticky/planted").string(), "written"));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(ReadBytes(dir / "victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(dir / "sticky/planted"));
  EXPECT_EQ(EntriesIn(dir / "sticky"), 2u);
  EXPECT_TRUE(ReplaceFile((dir / "plain/planted").string(), "through another's link"));
  EXPECT_EQ(ReadBytes(dir / "victim"), "through another's link");
  EXPECT_TRUE(ReplaceFile((dir / "sticky/own").string(), "through its own"));
  EXPECT_EQ(ReadBytes(dir / "victim"), "through its own");
  // The directory's owner planted it: followed.
  ASSERT_EQ(chown((dir / "sticky").c_str(), 65534, 65534), 0);
  EXPECT_TRUE(ReplaceFile((dir / "sticky/planted").string(), "the owner's"));
  EXPECT_EQ(ReadBytes(dir / "victim"), "the owner's");
}

TEST(FileReplacement, takes_the_way_the_target_allows_and_refuses_what_names_no_file) {
  ScratchDirectory dir;
  WriteBytes(dir / "file", "old");
  fs::create_directory(dir / "sub");
  FileReplacement replacement;
  for (bool unnamed : {true, false}) {
    ReplaceOptions options;
    options.unnamedTemporary = unnamed;
    ASSERT_TRUE(replacement.Begin((dir / "file").string(), options));
    EXPECT_EQ(replacement.Way(), ReplaceWay::Atomic);
    EXPECT_GE(replacement.TemporaryDescriptor(), 0);
    // The temporary file beside it has a name only where no unnamed one can be made.
    const bool named = !unnamed || !MakesUnnamedFiles(dir.path());
    EXPECT_EQ(EntriesIn(dir.path()), named ? 3u : 2u) << unnamed;
    EXPECT_EQ(TemporaryNamesIn(dir.path()).size(), named ? 1u : 0u) << unnamed;
    replacement.Abandon();
    EXPECT_EQ(EntriesIn(dir.path()), 2u);
    EXPECT_EQ(ReadBytes(dir / "file"), "old");
  }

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
    ASSERT_TRUE(replacement.Begin((dir / "file").string(), NamedTemporary()));
    ASSERT_EQ(EntriesIn(dir.path()), 2u);
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  // Written by the caller through the descriptor, then put in place.
  for (bool unnamed : {true, false}) {
    ReplaceOptions options;
    options.unnamedTemporary = unnamed;
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin((dir / "file").string(), options));
    ASSERT_EQ(write(replacement.TemporaryDescriptor(), "new", 3), 3);
    EXPECT_TRUE(replacement.FinishWritten());
    EXPECT_EQ(ReadBytes(dir / "file"), "new");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
  }
}

// The names of the temporary files are random: names made beforehand after any rule (such as
// the writer's process id and a counter) never make a replacement fail.
TEST(FileReplacement, names_made_beforehand_never_stop_a_replacement) {
  ScratchDirectory dir;
  WriteBytes(dir / "file", "old");
  for (int n = 0; n < 200; ++n) WriteBytes(dir / (".vandrel-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp"), "");
  for (int n = 0; n < 200; ++n) WriteBytes(dir / (".vandrel-" + std::to_string(n) + ".tmp"), "");
  EXPECT_TRUE(ReplaceFile((dir / "file").string(), "named", NamedTemporary())) << std::strerror(errno);
  EXPECT_EQ(ReadBytes(dir / "file"), "named");
  EXPECT_TRUE(ReplaceFile((dir / "file").string(), "new"));
  EXPECT_EQ(ReadBytes(dir / "file"), "new");
  EXPECT_EQ(EntriesIn(dir.path()), 401u);   // none of them ours: all left alone
}

// A replacement that begins removes the leftovers beside its target: temporary files of its
// user that nobody holds. A file in use (locked), another user's, one that is no regular file
// and a name of another form stay.
TEST(FileReplacement, removes_the_leftovers_nobody_holds_beside_its_target) {
  ScratchDirectory dir;
  WriteBytes(dir / "file", "old");
  const std::string leftover = ".vandrel-00000000000000aa.tmp";
  const std::string held = ".vandrel-00000000000000bb.tmp";
  const std::string foreign = ".vandrel-00000000000000cc.tmp";
  const std::string link = ".vandrel-00000000000000dd.tmp";
  const std::string otherForm = ".vandrel-0000000000000Xee.tmp";
  for (const std::string& name : {leftover, held, foreign, otherForm}) WriteBytes(dir / name, "bytes");
  fs::create_symlink("file", dir / link);
  const int holder = open((dir / held).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  // Root owns every file it makes: one of nobody's stands for another user's.
  const bool canChown = geteuid() == 0 && chown((dir / foreign).c_str(), 65534, 65534) == 0;
  EXPECT_TRUE(IsTemporaryFileName(leftover));
  EXPECT_FALSE(IsTemporaryFileName(otherForm));
  EXPECT_TRUE(ReplaceFile((dir / "file").string(), "new"));
  EXPECT_FALSE(fs::exists(dir / leftover));
  EXPECT_TRUE(fs::exists(dir / held));
  EXPECT_EQ(fs::exists(dir / foreign), canChown);
  EXPECT_TRUE(fs::is_symlink(dir / link));
  EXPECT_TRUE(fs::exists(dir / otherForm));
  close(holder);
  EXPECT_TRUE(ReplaceFile((dir / "file").string(), "newer"));
  EXPECT_FALSE(fs::exists(dir / held));   // given up: a leftover now
  EXPECT_EQ(ReadBytes(dir / "file"), "newer");
}

// Replacements that share a sweep list each directory once: a leftover there before the first
// is removed, one made after it stays until a replacement of its own sweep (or none) begins;
// another directory is swept on its first replacement.
TEST(FileReplacement, a_shared_sweep_lists_each_directory_once) {
  ScratchDirectory dir;
  fs::create_directory(dir / "other");
  const std::string leftover = ".vandrel-00000000000000aa.tmp";
  const std::string later = ".vandrel-00000000000000bb.tmp";
  WriteBytes(dir / leftover, "bytes");
  WriteBytes(dir / "other" / leftover, "bytes");
  LeftoverSweep sweep;
  ReplaceOptions options;
  options.sweep = &sweep;
  EXPECT_TRUE(ReplaceFile((dir / "a.h").string(), "a", options));
  EXPECT_FALSE(fs::exists(dir / leftover));
  WriteBytes(dir / later, "bytes");
  EXPECT_TRUE(ReplaceFile((dir / "b.h").string(), "b", options));
  EXPECT_TRUE(fs::exists(dir / later));   // the directory was swept already
  EXPECT_TRUE(ReplaceFile((dir / "other/c.h").string(), "c", options));
  EXPECT_FALSE(fs::exists(dir / "other" / leftover));
  EXPECT_TRUE(ReplaceFile((dir / "b.h").string(), "b2"));
  EXPECT_FALSE(fs::exists(dir / later));
  EXPECT_EQ(ReadBytes(dir / "a.h"), "a");
  EXPECT_EQ(ReadBytes(dir / "b.h"), "b2");
}

// Real kills at the points of a replacement: while the new bytes are written (an unnamed file
// leaves nothing; a named one is a leftover) and once the file is named, just before its
// rename. While the killed process lives, its file is in use and stays; the next replacement
// after the kill removes it.
TEST(FileReplacement, a_kill_at_any_point_leaves_nothing_the_next_replacement_keeps) {
  struct PausingSteps : FileReplaceSteps {
    bool atRename = false;
    bool WriteAndFlush(int fd, std::string_view bytes) override {
      if (!atRename) {
        FileReplaceSteps::WriteAndFlush(fd, bytes.substr(0, bytes.size() / 2));
        Signal();
      }
      return FileReplaceSteps::WriteAndFlush(fd, bytes);
    }
    bool Rename(int directory, const std::string& from, const std::string& to) override {
      if (atRename) Signal();
      return FileReplaceSteps::Rename(directory, from, to);
    }
    void Signal() {
      if (write(ready, "x", 1) == 1) pause();
      _exit(3);
    }
    int ready = -1;
  };
  ScratchDirectory dir;
  const std::string target = (dir / "file").string();
  for (bool unnamed : {true, false}) {
    for (bool atRename : {false, true}) {
      WriteBytes(target, "old");
      int channel[2];
      ASSERT_EQ(pipe(channel), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        PausingSteps steps;
        steps.atRename = atRename;
        steps.ready = channel[1];
        ReplaceOptions options;
        options.unnamedTemporary = unnamed;
        options.steps = &steps;
        ReplaceFile(target, std::string(1 << 20, 'n'), options);
        _exit(4);
      }
      close(channel[1]);
      char byte = 0;
      ASSERT_EQ(read(channel[0], &byte, 1), 1);
      close(channel[0]);
      const bool named = atRename || !unnamed || !MakesUnnamedFiles(dir.path());
      EXPECT_EQ(TemporaryNamesIn(dir.path()).size(), named ? 1u : 0u) << unnamed << atRename;
      // In use: another replacement beside it leaves it alone.
      EXPECT_TRUE(ReplaceFile((dir / "other").string(), "x"));
      EXPECT_EQ(TemporaryNamesIn(dir.path()).size(), named ? 1u : 0u) << unnamed << atRename;
      ASSERT_EQ(kill(child, SIGKILL), 0);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_EQ(ReadBytes(target), "old");
      EXPECT_TRUE(ReplaceFile(target, "next"));
      EXPECT_EQ(ReadBytes(target), "next");
      EXPECT_TRUE(TemporaryNamesIn(dir.path()).empty()) << unnamed << atRename;
      EXPECT_EQ(EntriesIn(dir.path()), 2u);
    }
  }
}

// Failures of a replacement's last steps: finishing one that was never begun, and a directory
// taken away before the new file could be named or renamed. Each says why and leaves nothing.
TEST(FileReplacement, fails_its_last_steps_with_the_reason_and_leaves_nothing) {
  FileReplacement idle;
  errno = 0;
  EXPECT_FALSE(idle.Finish("x"));
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(idle.FinishWritten());
  EXPECT_EQ(errno, EBADF);

  ScratchDirectory dir;
  for (bool unnamed : {true, false}) {
    const fs::path gone = dir / (unnamed ? "gone-unnamed" : "gone-named");
    fs::create_directory(gone);
    ReplaceOptions options;
    options.unnamedTemporary = unnamed;
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin((gone / "file").string(), options));
    // The named temporary file goes with its directory (as a user's rm -r would take it).
    fs::remove_all(gone);
    errno = 0;
    EXPECT_FALSE(replacement.Finish("new")) << unnamed;
    EXPECT_EQ(errno, ENOENT) << unnamed;
    EXPECT_FALSE(fs::exists(gone));
  }
  EXPECT_EQ(EntriesIn(dir.path()), 0u);
}

// Sets or clears the immutable flag of a directory (no entry made or removed in it, even by root,
// while the files in it may still be written); false where that cannot be done.
bool SetImmutable(const fs::path& directory, bool immutable) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

// A writable file in a directory that takes no new file is rewritten in place, here in this
// process (root finds such a directory in an immutable one): longer and shorter texts, no
// temporary file made.
TEST(FileReplacement, rewrites_in_place_where_the_directory_takes_no_new_file) {
  ScratchDirectory dir;
  fs::create_directory(dir / "fixed");
  WriteBytes(dir / "fixed/file", "old text");
  if (!SetImmutable(dir / "fixed", true)) GTEST_SKIP() << "no immutable directories here (needs root and a file system that has them)";
  for (const char* bytes : {"a much longer new text than before", "short", ""}) {
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin((dir / "fixed/file").string())) << std::strerror(errno);
    EXPECT_EQ(replacement.Way(), ReplaceWay::InPlace);
    EXPECT_EQ(replacement.TemporaryDescriptor(), -1);
    EXPECT_TRUE(replacement.Finish(bytes)) << std::strerror(errno);
    EXPECT_EQ(ReadBytes(dir / "fixed/file"), bytes);
    EXPECT_EQ(EntriesIn(dir / "fixed"), 1u);
  }
  // A new file cannot be made there at all.
  errno = 0;
  EXPECT_FALSE(ReplaceFile((dir / "fixed/new").string(), "x"));
  EXPECT_EQ(errno, EPERM);
  ASSERT_TRUE(SetImmutable(dir / "fixed", false));
}

}  // namespace
}  // namespace vandrel::dos

namespace vandrel::dos {
namespace {

// A FIFO that nothing reads is refused at once (EPIPE: nothing reads it) instead of waiting in
// its open for a reader that never comes; the child that tries is ended by an alarm should it
// wait. With a reader, the bytes go to it.
TEST(FileReplacement, refuses_a_fifo_that_nothing_reads_without_waiting_for_one) {
  testing::ScratchDirectory dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);
    FileReplacement replacement;
    const bool begun = replacement.Begin(fifo);
    _exit(!begun && errno == EPIPE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(fifo));
  EXPECT_EQ(replacement.Way(), ReplaceWay::Streamed);
  EXPECT_TRUE(replacement.Finish("bytes"));
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 5);
  EXPECT_STREQ(got, "bytes");
  close(reader);
}

}  // namespace
}  // namespace vandrel::dos
