// DOS text mode streams over read(2) and write(2): reading drops every CR and ends at Ctrl-Z,
// writing turns every LF into CR LF. Source files, the temporary file and the output file all
// go through them. Byte access is inline over the buffer, so a pass costs a few instructions
// a byte.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vandrel::dos {

// Size of the buffer a stream allocates for itself when none is lent to it.
inline constexpr std::size_t kDefaultStreamBufferSize = 16384;
inline constexpr int kCtrlZ = 0x1A;         // ends a DOS text on reading
inline constexpr int kEndOfText = -1;       // what Get() returns after the last byte

// Copies [begin, end) to out without its CRs, as a DOS text read drops them, and returns the
// end of what it wrote. out may be begin: the CRs are then removed in place.
char* CopyWithoutCarriageReturns(const char* begin, const char* end, char* out);

// Why opening a file for reading failed.
enum class OpenStatus {
  Opened,
  Failed,       // no such file, no permission, ...
  NotRegular,   // a directory, a FIFO, a device: refused without reading it
};

class TextReader {
 public:
  TextReader() = default;
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens a regular file for reading; anything else is refused before a byte is read. The
  // buffer, when given, is used instead of an own one and must outlive the stream.
  OpenStatus Open(const char* path, char* buffer = nullptr,
                  std::size_t bufferSize = kDefaultStreamBufferSize);
  // Takes over an open descriptor (closed by this stream) and reads it from offset 0.
  bool Adopt(int descriptor, char* buffer = nullptr,
             std::size_t bufferSize = kDefaultStreamBufferSize);

  // The next byte of the text (0-255), or kEndOfText after the last one.
  int Get() {
    if (next_ == end_ && !Refill()) return kEndOfText;
    return static_cast<unsigned char>(*next_++);
  }

  // The bytes already read and not yet handed out (CRs removed, nothing after a Ctrl-Z), for
  // callers that scan ahead; Skip hands count of them out at once. Valid until the next Get
  // or ReadLine.
  std::string_view Buffered() const { return std::string_view(next_, static_cast<std::size_t>(end_ - next_)); }
  char* BufferedData() { return next_; }   // the same bytes, to be changed in place
  void Skip(std::size_t count) { next_ += count; }

  // Reads as fgets does: fewer than limit bytes, up to and including a line feed, and puts a
  // NUL behind them. Returns the number of bytes read (NUL bytes of the text included); 0 at
  // the end of the text, with nothing written. limit must be at least 2.
  std::size_t ReadLine(char* destination, std::size_t limit);

  // A read failed; the text ended there.
  bool Failed() const { return failed_; }
  // Why the last Open, Adopt or a read failed: its errno (EISDIR for a directory), or 0 for a
  // file that is not regular and no directory.
  int Error() const { return error_; }
  bool IsOpen() const { return descriptor_ >= 0; }
  void Close();

 private:
  bool Refill();                 // next bytes for Get, CRs removed; false at the end of the text
  bool ReadChunk();              // next chunk as read, CRs still in it
  void UseBuffer(char* buffer, std::size_t bufferSize);

  int descriptor_ = -1;
  std::unique_ptr<char[]> ownBuffer_;
  char* buffer_ = nullptr;
  std::size_t bufferSize_ = 0;
  // The buffer holds [next_, end_), the next bytes to hand out with their CRs removed, then
  // [end_, rawEnd_), bytes as read (line reads take them so and drop the CRs themselves).
  char* next_ = nullptr;
  char* end_ = nullptr;
  char* rawEnd_ = nullptr;
  bool ended_ = false;           // Ctrl-Z, end of file or a read error seen
  bool failed_ = false;
  int error_ = 0;
};

// How a writer makes its file.
enum class CreateMode {
  Truncate,    // create, or empty an existing file (fopen "wt")
  Exclusive,   // create a new file only: never an existing one, never through a symbolic link
};

class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // false when the file cannot be made; errno tells why (EEXIST for a taken exclusive name).
  bool Create(const char* path, CreateMode mode, char* buffer = nullptr,
              std::size_t bufferSize = kDefaultStreamBufferSize);

  void Put(char c) {
    if (c == '\n') PutRaw('\r');
    PutRaw(c);
  }
  void Write(const char* text, std::size_t length);
  // The same, straight to the file (what is buffered first): for callers that made the bytes
  // in the stream's own buffer (Buffer, BufferSize), or hold many at once.
  void WriteThrough(const char* bytes, std::size_t length);
  char* Buffer() { return buffer_; }
  std::size_t BufferSize() const { return static_cast<std::size_t>(limit_ - buffer_); }
  // Bytes handed to the file so far (what is buffered not counted).
  std::size_t Written() const { return written_; }

  // Writes out what is buffered; false when any write so far failed.
  bool Flush();
  // Flushes and closes; false when any write or the close failed.
  bool Close();
  // Flushes and hands the descriptor over (its offset behind the last byte written) instead
  // of closing it; -1 when a write failed (the descriptor is then closed).
  int Release();
  bool Failed() const { return failed_; }
  // The errno of the first failed write or close (after a failed Create, errno itself tells).
  int Error() const { return error_; }
  bool IsOpen() const { return descriptor_ >= 0; }
  int Descriptor() const { return descriptor_; }   // -1 when closed; still owned by the writer

 private:
  void PutRaw(char c) {
    if (next_ == limit_) Drain();
    *next_++ = c;
  }
  void Drain();                  // writes the buffer out, records a failure
  void WriteOut(const char* bytes, std::size_t length);   // to the file, records a failure

  void Fail();                   // records the first failure and its errno

  int descriptor_ = -1;
  std::unique_ptr<char[]> ownBuffer_;
  char* buffer_ = nullptr;
  char* next_ = nullptr;
  char* limit_ = nullptr;
  std::size_t written_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace vandrel::dos
