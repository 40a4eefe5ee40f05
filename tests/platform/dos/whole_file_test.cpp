// Whole-file reads: every file of a run read as opening its path gives it, with the same
// errno when it fails, whichever directory the files before it came from; descriptors that
// wait to be closed never outlive the reader nor make an open fail.
#include "platform/dos/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace vandrel::dos {
namespace {

using ScratchDirectory = vandrel::testing::WorkingScratchDirectory;
namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes) { vandrel::testing::WriteBytes(path, bytes); }

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// What the whole path gives when opened as the reader opens it: 0, or the errno; and whether it
// is a regular file.
struct Expected {
  int error = 0;
  bool regular = false;
};
Expected OpenedWhole(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return {errno, false};
  struct stat info {};
  ::fstat(descriptor, &info);
  ::close(descriptor);
  return {S_ISDIR(info.st_mode) ? EISDIR : 0, S_ISREG(info.st_mode)};
}

TEST(WholeFileBuffer, reads_files_of_changing_directories_each_by_its_own_path) {
  ScratchDirectory scratch;
  fs::create_directories("a/b");
  fs::create_directory("c");
  std::vector<std::string> paths;
  for (int i = 0; i < 70; ++i) {   // more than wait to be closed at once
    const std::string directory = i % 10 == 9 ? "c/" : (i < 35 ? "a/b/" : "a/b//");
    paths.push_back(directory + "f" + std::to_string(i) + ".c");
    WriteFile(paths.back(), "text of " + std::to_string(i));
  }
  WriteFile("top.c", "top");
  paths.push_back("top.c");
  paths.push_back(scratch.path() + "/a/b/f1.c");
  paths.push_back(scratch.path() + "/a/b/f2.c");
  paths.push_back("./a/../a/b/f3.c");
  WholeFileBuffer buffer;
  for (const std::string& path : paths) {
    FileIdentity identity;
    ASSERT_EQ(buffer.Read(path.c_str(), &identity), OpenStatus::Opened) << path;
    EXPECT_EQ(std::string(buffer.Data(), buffer.Size()), vandrel::testing::ReadBytes(path)) << path;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(identity, (FileIdentity{info.st_dev, info.st_ino})) << path;
  }
}

// Each case follows two files of its directory, so that it is opened relative to it.
TEST(WholeFileBuffer, fails_as_opening_the_whole_path_fails) {
  ScratchDirectory scratch;
  fs::create_directories("d/sub");
  WriteFile("d/inner.c", "x");
  WriteFile("d/sub/inner.c", "x");
  WriteFile("d/plain.c", "y");
  ASSERT_EQ(::mkfifo("d/fifo", 0600), 0);
  fs::create_directory_symlink("sub", "d/link");
  fs::create_symlink("nowhere", "d/dangling");
  fs::create_symlink("/", "d/root");
  const std::vector<std::string> cases = {"d/missing.c", "d/sub", "d/fifo", "d/sub/..", "d/link/..",
                                          "d/plain.c/x", "d/dangling", "d/.", "d/root", "d/link"};
  for (const std::string& path : cases) {
    WholeFileBuffer buffer;
    const std::string neighbour = path.substr(0, path.rfind('/')) + "/inner.c";
    if (fs::exists(neighbour)) {
      ASSERT_EQ(buffer.Read(neighbour.c_str()), OpenStatus::Opened);
      ASSERT_EQ(buffer.Read(neighbour.c_str()), OpenStatus::Opened);
    }
    const Expected expected = OpenedWhole(path);
    const OpenStatus status = buffer.Read(path.c_str());
    EXPECT_NE(status, OpenStatus::Opened) << path;
    EXPECT_EQ(status == OpenStatus::Failed, expected.error != 0 && expected.error != EISDIR) << path;
    EXPECT_EQ(buffer.Error(), expected.error) << path;
    EXPECT_EQ(buffer.Size(), 0u) << path;
  }
  // A directory that cannot be opened: its files are opened by their paths.
  WholeFileBuffer buffer;
  for (const char* path : {"d/plain.c/a", "d/plain.c/b", "d/plain.c/c"}) {
    EXPECT_EQ(buffer.Read(path), OpenStatus::Failed) << path;
    EXPECT_EQ(buffer.Error(), ENOTDIR) << path;
  }
  EXPECT_EQ(buffer.Read("d/plain.c"), OpenStatus::Opened);
}

TEST(WholeFileBuffer, closes_every_descriptor_by_the_time_it_goes) {
  ScratchDirectory scratch;
  fs::create_directory("d");
  for (int i = 0; i < 100; ++i) WriteFile("d/f" + std::to_string(i), "x");
  const int before = OpenDescriptors();
  {
    WholeFileBuffer buffer;
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(buffer.Read(("d/f" + std::to_string(i)).c_str()), OpenStatus::Opened);
        EXPECT_LE(OpenDescriptors(), before + 40);   // a few runs wait to be closed, no more
      }
    }
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// Threads whose descriptors stand between each other's: every read whole, every descriptor
// closed, whether in runs or one by one.
TEST(WholeFileBuffer, readers_on_several_threads_each_read_their_files_and_close_them) {
  ScratchDirectory scratch;
  fs::create_directory("d");
  for (int i = 0; i < 400; ++i) WriteFile("d/f" + std::to_string(i), "file " + std::to_string(i));
  const int before = OpenDescriptors();
  std::vector<std::thread> threads;
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      WholeFileBuffer buffer;
      for (int round = 0; round < 3; ++round) {
        for (int i = t; i < 400; i += 4) {
          const std::string name = "d/f" + std::to_string(i);
          if (buffer.Read(name.c_str()) != OpenStatus::Opened ||
              std::string(buffer.Data(), buffer.Size()) != "file " + std::to_string(i)) {
            ++wrong;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(WholeFileBuffer, descriptors_waiting_to_be_closed_never_make_an_open_fail) {
  ScratchDirectory scratch;
  fs::create_directory("d");
  for (int i = 0; i < 50; ++i) WriteFile("d/f" + std::to_string(i), "x");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + 6);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  {
    WholeFileBuffer buffer;
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(buffer.Read(("d/f" + std::to_string(i)).c_str()), OpenStatus::Opened) << i << ": " << buffer.Error();
    }
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

// A pipe is read to its end once the reader is told to read pipes; a larger one than the bound
// fails with EFBIG, and a device stays refused.
TEST(WholeFileBuffer, reads_a_pipe_to_its_end_within_its_bound_and_never_a_device) {
  struct Case {
    std::size_t size;
    OpenStatus status;
    int error;
  };
  const Case cases[] = {
      {0, OpenStatus::Opened, 0},
      {100000, OpenStatus::Opened, 0},
      {WholeFileBuffer::kMaxPipeBytes, OpenStatus::Opened, 0},
      {WholeFileBuffer::kMaxPipeBytes + 1, OpenStatus::Failed, EFBIG},
  };
  for (const Case& c : cases) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
      std::string block(65536, 'x');
      for (std::size_t left = c.size; left > 0;) {
        const std::size_t part = std::min(left, block.size());
        if (::write(ends[1], block.data(), part) != static_cast<ssize_t>(part)) break;
        left -= part;
      }
      ::close(ends[1]);
    });
    WholeFileBuffer buffer;
    buffer.ReadPipesToTheirEnd();
    const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
    EXPECT_EQ(buffer.Read(path.c_str()), c.status) << c.size;
    EXPECT_EQ(buffer.Error(), c.error) << c.size;
    EXPECT_EQ(buffer.Size(), c.status == OpenStatus::Opened ? c.size : 0) << c.size;
    ::close(ends[0]);   // a writer still writing past the bound then fails and ends
    writer.join();
  }
  WholeFileBuffer buffer;
  buffer.ReadPipesToTheirEnd();
  EXPECT_EQ(buffer.Read("/dev/null"), OpenStatus::NotRegular);
  EXPECT_EQ(buffer.Error(), 0);
}

// A FIFO that no writer has opened yet is waited for, and read once the writer closes it.
TEST(WholeFileBuffer, waits_for_the_writer_of_a_fifo) {
  ScratchDirectory scratch;
  ASSERT_EQ(::mkfifo("fifo.c", 0600), 0);
  std::thread writer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int descriptor = ::open("fifo.c", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(::write(descriptor, "int f(void);\n", 13), 13);
    ::close(descriptor);
  });
  WholeFileBuffer buffer;
  buffer.ReadPipesToTheirEnd();
  EXPECT_EQ(buffer.Read("fifo.c"), OpenStatus::Opened);
  EXPECT_EQ(std::string(buffer.Data(), buffer.Size()), "int f(void);\n");
  writer.join();
}

}  // namespace
}  // namespace vandrel::dos
