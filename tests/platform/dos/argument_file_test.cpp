// Argument files and file lists: a regular file or a pipe is read whole up to the bound and
// no further; what cannot be used says why; standard input is taken for "-" whatever it is.
#include "platform/dos/argument_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/scratch_directory.h"

namespace vandrel::dos {
namespace {

using ScratchDirectory = vandrel::testing::WorkingScratchDirectory;

std::string Outcome(const ArgumentFileContents& read) {
  return read.bytes ? "bytes " + std::to_string(read.bytes->size()) : "refused: " + read.failure;
}

TEST(ReadArgumentFile, reads_a_file_up_to_its_bound_and_refuses_what_cannot_be_used) {
  ScratchDirectory scratch;
  vandrel::testing::WriteBytes("list", "a.c\nb.c\n");
  vandrel::testing::WriteBytes("empty", "");
  ASSERT_EQ(::mkdir("dir", 0755), 0);
  for (const auto& [name, size] : {std::pair{"at-bound", kArgumentFileLimit}, {"past-bound", kArgumentFileLimit + 1}}) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);   // sparse: no disk taken
    ::close(fd);
  }
  const struct {
    const char* path;
    std::string outcome;
  } cases[] = {
      {"list", "bytes 8"},
      {"empty", "bytes 0"},
      {"at-bound", "bytes " + std::to_string(kArgumentFileLimit)},
      {"past-bound", "refused: too large"},
      {"missing", std::string("refused: ") + std::strerror(ENOENT)},
      {"dir", std::string("refused: ") + std::strerror(EISDIR)},
      {"/dev/null", "refused: not a regular file or pipe"},
  };
  for (const auto& c : cases) EXPECT_EQ(Outcome(ReadArgumentFile(c.path)), c.outcome) << c.path;
  EXPECT_EQ(ReadArgumentFile("list").bytes, std::optional<std::string>("a.c\nb.c\n"));
}

// A pipe has no size to look at first: it is read in pieces, and one that gives more than
// the bound is cut off once it has.
TEST(ReadArgumentFile, reads_a_pipe_in_pieces_up_to_its_bound) {
  ScratchDirectory scratch;
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  for (std::size_t size : {std::size_t{200000}, kArgumentFileLimit + 1}) {
    std::thread writer([size] {
      const int fd = ::open("fifo", O_WRONLY);
      const std::string piece(65536, 'x');
      for (std::size_t left = size; left > 0 && fd >= 0;) {
        const std::size_t step = std::min(left, piece.size());
        if (::write(fd, piece.data(), step) != static_cast<ssize_t>(step)) break;   // the reader stopped
        left -= step;
      }
      if (fd >= 0) ::close(fd);
    });
    const ArgumentFileContents read = ReadArgumentFile("fifo");
    writer.join();
    EXPECT_EQ(Outcome(read), size <= kArgumentFileLimit ? "bytes " + std::to_string(size) : "refused: too large")
        << size;
  }
}

TEST(ReadFileList, takes_standard_input_for_a_dash_whatever_it_is) {
  ScratchDirectory scratch;
  vandrel::testing::WriteBytes("-", "a file named dash\n");
  vandrel::testing::WriteBytes("list", "a.c\n");
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  const int input = ::open("list", O_RDONLY);
  ASSERT_GE(input, 0);
  ASSERT_EQ(::dup2(input, STDIN_FILENO), STDIN_FILENO);
  ::close(input);
  const ArgumentFileContents fromInput = ReadFileList("-");
  const int device = ::open("/dev/null", O_RDONLY);
  ASSERT_EQ(::dup2(device, STDIN_FILENO), STDIN_FILENO);
  ::close(device);
  const ArgumentFileContents fromDevice = ReadFileList("-");
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(fromInput.bytes, std::optional<std::string>("a.c\n"));
  EXPECT_EQ(fromDevice.bytes, std::optional<std::string>(""));   // chosen by the caller: read as it is
  EXPECT_EQ(ReadFileList("./-").bytes, std::optional<std::string>("a file named dash\n"));
  EXPECT_EQ(Outcome(ReadFileList("/dev/null")), "refused: not a regular file or pipe");
}

}  // namespace
}  // namespace vandrel::dos
