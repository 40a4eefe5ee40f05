// Transactions on one settings file at a time: a writer holds an exclusive lock on the file
// from its read to its write, readers a shared one while they read, and the lock survives the
// rename of a replacement. A writable file in a directory that allows no new file is rewritten
// in place, its new length reserved first.
#include "filesets/file_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filesets/fileset_store.h"
#include "filesets/profile.h"
#include "settings_test_support.h"

namespace vandrel::filesets {
namespace {

using testing::FileCountIn;
using testing::FileExists;
using testing::ReadBytes;
using testing::ScratchDirectory;
using testing::WriteBytes;

constexpr auto kPause = std::chrono::milliseconds(150);

// Whether a waiter here blocks in the kernel's queue: the lock's wait does so under a timer that
// sends SIGRTMAX - 1 to its own thread, which not every system gives (qemu-user refuses that
// signal), and without one it polls, so that /proc/locks never lists it.
bool WaitersBlockInTheKernel() {
  struct sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGRTMAX - 1;
  event._sigev_un._tid = gettid();
  timer_t timer{};
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
  timer_delete(timer);
  return true;
}

// Waits until a thread or process is blocked on a lock of the file, as the kernel lists it in
// /proc/locks ("->" before a waiter's line): a loaded machine may take long to get a new thread
// that far, and a fixed pause would then go on too early. False after 10 s without a waiter; a
// fixed pause stands in where /proc/locks cannot be read or a waiter polls instead of blocking.
bool WaitForAWaiterOn(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  char file[64];
  std::snprintf(file, sizeof file, " %02x:%02x:%lu ", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  if (!WaitersBlockInTheKernel()) {
    std::this_thread::sleep_for(kPause);
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    std::ifstream locks("/proc/locks");
    if (!locks) {
      std::this_thread::sleep_for(kPause);
      return true;
    }
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Reads "[s] n", adds one and writes it back, as one transaction.
bool Increment(const std::string& path) {
  ProfileTransaction profile(path);
  const int value = std::stoi("0" + profile.Read("s", "n", kWholeValue));
  return profile.Write("s", "n", std::to_string(value + 1)) && profile.Commit();
}

std::string ReadValue(const std::string& path) {
  return ProfileTransaction::ForReading(path).Read("s", "n", kWholeValue);
}

// True when another open file could take the lock at once (flock, as other tools would).
bool LockFreeFor(const std::string& path, int operation) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = flock(fd, operation | LOCK_NB) == 0;
  close(fd);
  return free;
}

// Runs body in a child process and gives its exit code. readOnly: in the child, no new file can
// be made in directory: a user's process gets it at mode 0555; root, whom modes do not stop,
// becomes the user nobody, for whom the directory (mode 0755, root's) is not writable.
int RunInChild(const std::string& directory, bool readOnly, const std::function<int()>& body) {
  const bool asNobody = readOnly && geteuid() == 0;
  if (asNobody) chmod(directory.c_str(), 0755);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    if (readOnly && !asNobody && chmod(directory.c_str(), 0555) != 0) _exit(91);
    if (readOnly && access(directory.c_str(), W_OK) == 0) _exit(92);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  chmod(directory.c_str(), 0700);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FileLockTest : public ::testing::Test {
 protected:
  // False where root cannot become nobody (no such user, no right to change users), the one
  // way root finds a directory that allows no new file.
  bool CanTakeDirectoryWritesAway() { return RunInChild(scratch.path().string(), true, [] { return 0; }) == 0; }

  ScratchDirectory scratch;
  std::string ini = scratch.File("vandrel.INI");
};

constexpr char kNoReadOnlyDirectory[] =
    "running as root, and unable to become nobody, whom a directory's mode can stop";

TEST_F(FileLockTest, a_writer_locks_the_file_until_its_commit_a_reader_only_while_it_reads) {
  WriteBytes(ini, "[s]\nn=1\n");
  {
    ProfileTransaction writer(ini);
    EXPECT_FALSE(LockFreeFor(ini, LOCK_SH));
    ASSERT_TRUE(writer.Write("s", "n", "2"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_TRUE(LockFreeFor(ini, LOCK_EX));  // given up with the commit
  }
  const auto reader = ProfileTransaction::ForReading(ini);
  EXPECT_TRUE(LockFreeFor(ini, LOCK_EX));  // the copy in memory is read
  EXPECT_EQ(reader.Read("s", "n", kWholeValue), "2");
  {
    ProfileTransaction untouched(ini);  // a writer that writes nothing holds the lock too
    EXPECT_FALSE(LockFreeFor(ini, LOCK_SH));
  }
  EXPECT_TRUE(LockFreeFor(ini, LOCK_EX));
}

// The second writer starts while the first is between its read and its write: it waits and
// reads what the first wrote, so no save is lost. The same for a reader.
TEST_F(FileLockTest, a_transaction_waits_for_the_writer_and_reads_what_it_wrote) {
  for (bool secondWrites : {true, false}) {
    WriteBytes(ini, "[s]\nn=0\n");
    ProfileTransaction first(ini);
    const int read = std::stoi(first.Read("s", "n", kWholeValue));
    std::atomic<bool> done{false};
    std::string seen;
    std::thread second([&] {
      if (secondWrites) {
        Increment(ini);
      } else {
        seen = ReadValue(ini);
      }
      done = true;
    });
    EXPECT_TRUE(WaitForAWaiterOn(ini));
    EXPECT_FALSE(done);
    ASSERT_TRUE(first.Write("s", "n", std::to_string(read + 1)));
    ASSERT_TRUE(first.Commit());  // by rename: the second one locked the file it replaced
    second.join();
    EXPECT_EQ(ReadValue(ini), secondWrites ? "2" : "1");
    if (!secondWrites) {
      EXPECT_EQ(seen, "1");
    }
  }
}

// A writer that has just saved and saves again at once comes after the writer that was
// waiting meanwhile: waiters queue in the kernel, and the one that saved last joins the queue
// behind them instead of taking the lock again while they are being woken.
TEST_F(FileLockTest, a_writer_that_just_saved_waits_behind_the_writer_that_was_waiting) {
  WriteBytes(ini, "[s]\nwho=nobody\n");
  auto first = std::make_unique<ProfileTransaction>(ini);
  std::atomic<bool> waiterDone{false};
  std::thread waiter([&] {
    ProfileTransaction profile(ini);
    profile.Write("s", "who", "waiter");
    profile.Commit();
    waiterDone = true;
  });
  EXPECT_TRUE(WaitForAWaiterOn(ini));
  EXPECT_FALSE(waiterDone);
  ASSERT_TRUE(first->Write("s", "who", "first"));
  ASSERT_TRUE(first->Commit());
  first.reset();
  const ProfileTransaction again(ini);
  EXPECT_EQ(again.Read("s", "who", kWholeValue), "waiter");
  waiter.join();
}

// Processes saving at once from a first save on, through files replaced by rename (or
// rewritten in place): none loses another's change, and no temporary file stays behind.
TEST_F(FileLockTest, processes_saving_at_once_lose_no_change) {
  constexpr int kProcesses = 3;
  constexpr int kSaves = 40;
  auto saveMany = [&] {
    for (int i = 0; i < kSaves; ++i) {
      if (!Increment(ini)) return 1;
    }
    return 0;
  };
  auto runAll = [&](bool readOnly) {
    return RunInChild(scratch.path().string(), readOnly, [&] {
      pid_t children[kProcesses];
      for (pid_t& child : children) {
        child = fork();
        if (child == 0) _exit(saveMany());
      }
      int failures = 0;
      for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        failures += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
      }
      return failures;
    });
  };
  EXPECT_EQ(runAll(false), 0);
  EXPECT_EQ(ReadValue(ini), std::to_string(kProcesses * kSaves));
  EXPECT_EQ(FileCountIn(scratch.path()), 2);   // the settings file and its lock file

  // In place, in a directory that allows no new file.
  if (!CanTakeDirectoryWritesAway()) GTEST_SKIP() << kNoReadOnlyDirectory;
  chmod(ini.c_str(), 0666);
  EXPECT_EQ(runAll(true), 0);
  EXPECT_EQ(ReadValue(ini), std::to_string(2 * kProcesses * kSaves));
  EXPECT_EQ(FileCountIn(scratch.path()), 2);
}

// Pairs of processes saving filesets of different names at the same moment: every fileset is
// there afterwards.
TEST_F(FileLockTest, simultaneous_saves_of_different_filesets_lose_none) {
  constexpr int kPairs = 40;
  for (int pair = 0; pair < kPairs; ++pair) {
    pid_t children[2];
    for (int side = 0; side < 2; ++side) {
      children[side] = fork();
      ASSERT_GE(children[side], 0);
      if (children[side] == 0) {
        FilesetRecord record;
        record.name = "set" + std::to_string(pair) + (side == 0 ? "a" : "b");
        record.files = {record.name + ".c"};
        _exit(SaveFilesetRecord(ini, record).status == SaveStatus::Saved ? 0 : 1);
      }
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
  const std::vector<std::string> names = ListFilesetNames(ini);
  EXPECT_EQ(names.size(), 2u * kPairs);
  for (int pair = 0; pair < kPairs; ++pair) {
    for (const char* side : {"a", "b"}) {
      const std::string name = "set" + std::to_string(pair) + side;
      ASSERT_TRUE(FindFileset(ini, name).has_value()) << name;
      EXPECT_EQ(FindFileset(ini, name)->files, std::vector<std::string>{name + ".c"});
    }
  }
}

// The lock lives in a file beside the settings file. While another holds it longer than the
// wait, a writer writes nothing and says it could not write, a reader reads nothing and says
// it could not read; once it is given up, both go on.
TEST_F(FileLockTest, a_transaction_waits_a_bounded_time_for_the_lock_file_beside_the_settings_file) {
  WriteBytes(ini, "[s]\nn=1\n");
  const std::string lockPath = ini + ".lock";
  const int holder = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const std::chrono::milliseconds wait{300};
  SetLockWait(wait);
  const auto start = std::chrono::steady_clock::now();
  FilesetRecord record;
  record.name = "lib";
  record.files = {"x.c"};
  const SaveOutcome saved = SaveFilesetRecord(ini, record);
  EXPECT_GE(std::chrono::steady_clock::now() - start, wait);
  EXPECT_EQ(saved.status, SaveStatus::WriteFailed);
  EXPECT_EQ(saved.message, "Unable to write to file " + ini);
  EXPECT_EQ(ReadBytes(ini), "[s]\nn=1\n");
  const auto reader = ProfileTransaction::ForReading(ini);
  EXPECT_FALSE(reader.readable());
  EXPECT_EQ(reader.readError(), EWOULDBLOCK);
  EXPECT_EQ(reader.Read("s", "n", kWholeValue), "");

  // Given up while they wait: both go on.
  SetLockWait(std::chrono::milliseconds(5000));
  std::thread release([&] {
    EXPECT_TRUE(WaitForAWaiterOn(lockPath));
    close(holder);
  });
  EXPECT_EQ(SaveFilesetRecord(ini, record).status, SaveStatus::Saved);
  release.join();
  EXPECT_EQ(ReadValue(ini), "1");
  EXPECT_TRUE(FindFileset(ini, "lib").has_value());
  SetLockWait(kLockWait);
}

// The settings file's own lock held longer than the wait (by another tool, with the lock file
// beside it free): a writer writes nothing, a reader reads nothing, each saying why.
TEST_F(FileLockTest, a_transaction_waits_a_bounded_time_for_the_settings_file_itself) {
  WriteBytes(ini, "[s]\nn=1\n");
  const int holder = open(ini.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  SetLockWait(std::chrono::milliseconds(200));
  {
    ProfileTransaction writer(ini);
    EXPECT_FALSE(writer.readable());
    EXPECT_EQ(writer.readError(), EWOULDBLOCK);
    EXPECT_TRUE(writer.Write("s", "n", "2"));
    EXPECT_FALSE(writer.Commit());
  }
  EXPECT_EQ(ProfileTransaction::ForReading(ini).readError(), EWOULDBLOCK);
  close(holder);
  SetLockWait(kLockWait);
  EXPECT_EQ(ReadBytes(ini), "[s]\nn=1\n");
  EXPECT_TRUE(Increment(ini));
  EXPECT_EQ(ReadValue(ini), "2");
}

// A lock file that is no regular file (a directory, a FIFO made by hand) is passed over: the
// settings file's own lock keeps the transactions apart, and nothing waits on the FIFO.
TEST_F(FileLockTest, a_lock_file_that_is_no_regular_file_is_passed_over) {
  for (bool fifo : {false, true}) {
    WriteBytes(ini, "[s]\nn=0\n");
    const std::string lockPath = ini + ".lock";
    ASSERT_EQ(fifo ? mkfifo(lockPath.c_str(), 0600) : mkdir(lockPath.c_str(), 0700), 0);
    {
      ProfileTransaction writer(ini);
      EXPECT_TRUE(writer.readable());
      EXPECT_FALSE(LockFreeFor(ini, LOCK_SH));   // the settings file itself is locked
      ASSERT_TRUE(writer.Write("s", "n", "1"));
      EXPECT_TRUE(writer.Commit());
    }
    EXPECT_EQ(ReadValue(ini), "1");
    struct stat info {};
    ASSERT_EQ(lstat(lockPath.c_str(), &info), 0);
    EXPECT_EQ(fifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode), true);
    ASSERT_EQ(fifo ? unlink(lockPath.c_str()) : rmdir(lockPath.c_str()), 0);
  }
}

// The lock file taken away (and so made again) while a writer waits for it: the writer locks the
// one that is there now, and saves.
TEST_F(FileLockTest, a_lock_file_taken_away_while_a_writer_waits_is_locked_anew) {
  WriteBytes(ini, "[s]\nn=0\n");
  const std::string lockPath = ini + ".lock";
  const int holder = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  std::atomic<bool> saved{false};
  std::thread writer([&] { saved = Increment(ini); });
  EXPECT_TRUE(WaitForAWaiterOn(lockPath));
  EXPECT_FALSE(saved);
  ASSERT_EQ(unlink(lockPath.c_str()), 0);
  close(holder);
  writer.join();
  EXPECT_TRUE(saved);
  EXPECT_EQ(ReadValue(ini), "1");
}

TEST_F(FileLockTest, a_writable_file_in_a_directory_that_allows_no_new_file_is_rewritten_in_place) {
  if (!CanTakeDirectoryWritesAway()) GTEST_SKIP() << kNoReadOnlyDirectory;
  const std::string before = "; mine\n[s]\nk=a rather long old value\n";
  WriteBytes(ini, before);
  chmod(ini.c_str(), 0646);
  struct stat old {};
  ASSERT_EQ(stat(ini.c_str(), &old), 0);
  const int result = RunInChild(scratch.path().string(), true, [&] {
    if (!WritePrivateProfileString("s", "k", "short", ini.c_str())) return 1;   // shrinks
    if (!WritePrivateProfileString("s", "j", "added", ini.c_str())) return 2;   // grows
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(ini), "; mine\n[s]\nk=short\nj=added\n");  // its own line ends kept
  struct stat now {};
  ASSERT_EQ(stat(ini.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino);
  EXPECT_EQ(now.st_mode & 07777, 0646u);
  EXPECT_EQ(FileCountIn(scratch.path()), 1);

  // Not writable either: refused, and the file as it was.
  chmod(ini.c_str(), 0444);
  EXPECT_EQ(RunInChild(scratch.path().string(), true,
                       [&] { return WritePrivateProfileString("s", "k", "x", ini.c_str()) ? 1 : 0; }),
            0);
  EXPECT_EQ(ReadBytes(ini), "; mine\n[s]\nk=short\nj=added\n");
}

// A full disk (here: the limit on a file's size, between the old and the new length) fails the
// reservation, before a byte of the old file is overwritten.
TEST_F(FileLockTest, a_full_disk_fails_an_in_place_rewrite_before_the_file_is_touched) {
  if (!CanTakeDirectoryWritesAway()) GTEST_SKIP() << kNoReadOnlyDirectory;
  const std::string before = "[s]\nk=old\n";
  WriteBytes(ini, before);
  chmod(ini.c_str(), 0666);
  const int result = RunInChild(scratch.path().string(), true, [&] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit limit{64, 64};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    if (WritePrivateProfileString("s", "k", std::string(5000, 'n').c_str(), ini.c_str())) return 1;
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(ini), before);
}

// Readers never see a file half rewritten in place: they wait for the writer's lock.
TEST_F(FileLockTest, readers_see_only_whole_files_while_one_is_rewritten_in_place) {
  if (!CanTakeDirectoryWritesAway()) GTEST_SKIP() << kNoReadOnlyDirectory;
  const std::string longValue(6000, 'x');
  WriteBytes(ini, "[s]\nn=short\n");
  chmod(ini.c_str(), 0666);
  const int result = RunInChild(scratch.path().string(), true, [&] {
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::thread reader([&] {
      while (writing) {
        const std::string value = ReadValue(ini);
        if (value != "short" && value != longValue) ++torn;
      }
    });
    bool written = true;
    for (int i = 0; i < 60 && written; ++i) {
      written = WritePrivateProfileString("s", "n", i % 2 == 0 ? longValue.c_str() : "short", ini.c_str());
    }
    writing = false;
    reader.join();
    return !written ? 1 : torn > 0 ? 2 : 0;
  });
  EXPECT_EQ(result, 0);
}

TEST_F(FileLockTest, a_first_transaction_that_writes_nothing_leaves_no_file) {
  const std::string nested = scratch.File("config/vandrel/vandrel.INI");
  {
    ProfileTransaction profile(nested);
    EXPECT_FALSE(LockFreeFor(nested + ".lock", LOCK_SH));  // made, with its directories, to be locked
    EXPECT_FALSE(FileExists(nested));
    EXPECT_FALSE(profile.Write("s", "k", "line\nbreak"));
  }
  EXPECT_FALSE(FileExists(scratch.File("config")));  // nor its directories
  {
    ProfileTransaction profile(nested);
    EXPECT_TRUE(profile.Write("s", "k", "v"));
    EXPECT_TRUE(profile.Commit());
  }
  ASSERT_TRUE(FileExists(nested));  // a transaction that writes keeps them
  EXPECT_EQ(ReadBytes(nested), "[s]\r\nk=v\r\n");
  ASSERT_EQ(unlink(nested.c_str()), 0);
  EXPECT_TRUE(ProfileTransaction(nested).Commit());  // an existing directory is kept
  EXPECT_TRUE(FileExists(scratch.File("config/vandrel")));
  EXPECT_FALSE(FileExists(nested));
  EXPECT_TRUE(ProfileTransaction::ForReading(nested).readable());
  EXPECT_FALSE(FileExists(nested));  // reading makes nothing
}

}  // namespace
}  // namespace vandrel::filesets
