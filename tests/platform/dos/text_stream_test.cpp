// DOS text streams: CR removal and Ctrl-Z on reading, fgets-like lines, LF to CR LF on writing,
// exclusive creation, refusal of files that are not regular, and reported write failures.
#include "platform/dos/text_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/scratch_directory.h"

namespace vandrel::dos {
namespace {

using ScratchDirectory = vandrel::testing::WorkingScratchDirectory;

void WriteFile(const std::string& path, const std::string& bytes) { vandrel::testing::WriteBytes(path, bytes); }
// Gives nullopt for a file that does not exist, which lets a test tell a missing file from an
// empty one.
std::optional<std::string> ReadFile(const std::string& path) { return vandrel::testing::ReadFileBytes(path); }

// Keeps the result of Get in an int until it has been compared with kEndOfText; narrowing it to
// char first could confuse a byte of the text with the end.
std::string ReadAll(TextReader& reader) {
  std::string text;
  for (int c; (c = reader.Get()) != kEndOfText;) text.push_back(static_cast<char>(c));
  return text;
}

std::string ReadThrough(const std::string& bytes, std::size_t bufferSize) {
  WriteFile("in.txt", bytes);
  // Declared before the reader, so it is destroyed after it and the reader does not outlive its
  // buffer.
  std::vector<char> buffer(bufferSize);
  TextReader reader;
  EXPECT_EQ(reader.Open("in.txt", buffer.data(), buffer.size()), OpenStatus::Opened);
  return ReadAll(reader);
}

TEST(TextReader, drops_every_cr_and_ends_at_ctrl_z_whatever_the_buffer_size) {
  ScratchDirectory scratch;
  // The NUL is appended as a char because a literal converted to a string would end at it, and
  // "after" stands apart because "\x1Aaf" would be read as one longer hex escape. The run of CRs
  // can fill a small buffer completely: with 3 bytes, offsets 6 to 8 are all CR, and such a buffer
  // must lead to another read, not to the end of the text.
  const std::string bytes = std::string("a\r\nb\rc\r\r\r\r\r\r\r\rd") + '\0' + "e\x1A" + "after";
  const std::string expected = std::string("a\nbcd") + '\0' + "e";
  for (std::size_t size : {1, 2, 3, 5, 16384}) {
    EXPECT_EQ(ReadThrough(bytes, size), expected) << "buffer of " << size;
  }
}

TEST(TextReader, ctrl_z_as_first_byte_gives_an_empty_text) {
  ScratchDirectory scratch;
  EXPECT_EQ(ReadThrough("\x1A" "abc", 16384), "");
  EXPECT_EQ(ReadThrough("", 16384), "");
}

TEST(TextReader, reads_lines_as_fgets_does) {
  ScratchDirectory scratch;
  std::string longLine(5000, 'x');
  WriteFile("in.txt", "one\r\n\r\n" + longLine + "\nlast");
  TextReader reader;
  ASSERT_EQ(reader.Open("in.txt"), OpenStatus::Opened);
  char line[4096];
  EXPECT_EQ(reader.ReadLine(line, sizeof line), 4u);
  EXPECT_STREQ(line, "one\n");
  EXPECT_EQ(reader.ReadLine(line, sizeof line), 1u);
  EXPECT_STREQ(line, "\n");
  EXPECT_EQ(reader.ReadLine(line, sizeof line), 4095u);   // one less than the limit
  EXPECT_EQ(std::string(line), std::string(4095, 'x'));
  // The rest of the long line: 5000 - 4095 = 905 characters and the line feed.
  EXPECT_EQ(reader.ReadLine(line, sizeof line), 906u);
  EXPECT_EQ(std::string(line), std::string(905, 'x') + "\n");
  EXPECT_EQ(reader.ReadLine(line, sizeof line), 4u);
  EXPECT_STREQ(line, "last");
  // Marks the buffer, so that a call at the end of the text that wrote even a terminator would
  // show.
  line[0] = '?';
  EXPECT_EQ(reader.ReadLine(line, sizeof line), 0u);
  EXPECT_EQ(line[0], '?');   // nothing written at the end
  EXPECT_FALSE(reader.Failed());
}

TEST(TextReader, refuses_what_is_not_a_regular_file_without_reading_it) {
  ScratchDirectory scratch;
  ASSERT_EQ(::mkdir("dir", 0755), 0);
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);   // opening it for reading would wait for a writer
  TextReader reader;
  EXPECT_EQ(reader.Open("dir"), OpenStatus::NotRegular);
  EXPECT_EQ(reader.Open("fifo"), OpenStatus::NotRegular);
  EXPECT_EQ(reader.Open("/dev/null"), OpenStatus::NotRegular);
  EXPECT_EQ(reader.Open("missing"), OpenStatus::Failed);
  EXPECT_FALSE(reader.IsOpen());
}

TEST(TextReader, a_read_error_ends_the_text_and_is_remembered) {
  ScratchDirectory scratch;
  ASSERT_EQ(::mkdir("dir", 0755), 0);
  TextReader reader;
  // Adopt takes a descriptor without the regular-file check Open makes, which is how a directory
  // gets in here. Get returns the same value for an error as for the end, so Failed is what tells
  // them apart.
  ASSERT_TRUE(reader.Adopt(::open("dir", O_RDONLY)));   // read(2) on a directory fails
  EXPECT_EQ(reader.Get(), kEndOfText);
  EXPECT_TRUE(reader.Failed());
}

TEST(TextWriter, turns_every_line_feed_into_cr_lf) {
  ScratchDirectory scratch;
  // Three bytes make a CR LF pair fall across two buffers: "a\r\n" fills the first and "bc\r" the
  // second, leaving the line feed for the third.
  std::vector<char> buffer(3);
  TextWriter writer;
  ASSERT_TRUE(writer.Create("out.txt", CreateMode::Truncate, buffer.data(), buffer.size()));
  writer.Put('a');
  writer.Put('\n');
  // A CR already in the text is written unchanged and the line feed after it still gets its own,
  // hence "d\r\r\n".
  writer.Write("bc\n\nd\r\n", 7);
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadFile("out.txt"), "a\r\nbc\r\n\r\nd\r\r\n");
}

TEST(TextWriter, round_trip_through_a_released_file_gives_back_every_byte_but_cr_and_ctrl_z) {
  ScratchDirectory scratch;
  std::string text;
  for (int c = 0; c < 256; ++c) {
    if (c != '\r' && c != kCtrlZ) text.push_back(static_cast<char>(c));
  }
  text += text + "\n\n";
  TextWriter writer;
  ASSERT_TRUE(writer.Create("tmp", CreateMode::Exclusive));
  writer.Write(text.data(), text.size());
  TextReader reader;
  // For the whole text to come back, Release must have written out what was still buffered, and
  // reading must start at the beginning although writing left the file offset at the end.
  ASSERT_TRUE(reader.Adopt(writer.Release()));
  EXPECT_EQ(ReadAll(reader), text);
}

TEST(TextWriter, exclusive_creation_never_opens_an_existing_file_or_a_link) {
  ScratchDirectory scratch;
  WriteFile("taken", "keep");
  // Creating a file through a dangling link would normally make the file it names, so the last
  // check looks for "target".
  ASSERT_EQ(::symlink("target", "dangling"), 0);
  TextWriter writer;
  EXPECT_FALSE(writer.Create("taken", CreateMode::Exclusive));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(writer.Create("dangling", CreateMode::Exclusive));
  EXPECT_EQ(ReadFile("taken"), "keep");
  EXPECT_EQ(ReadFile("target"), std::nullopt);
}

TEST(TextWriter, reports_a_failed_write) {
  TextWriter writer;
  // Linux lets this device be opened, but writes to it fail for lack of space. The few bytes may
  // wait in the buffer, so the result of Close is where the failure must appear.
  ASSERT_TRUE(writer.Create("/dev/full", CreateMode::Truncate));
  writer.Write("text\n", 5);
  EXPECT_FALSE(writer.Close());
}

}  // namespace
}  // namespace vandrel::dos
