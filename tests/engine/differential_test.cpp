// The engine's fast passes against the byte-by-byte oracles on random C-like sources: the same
// records from the scanner, the same text from the stripper, and the same lines through a DOS
// text file. Fixed seeds keep every run the same.
#include <gtest/gtest.h>

#include <random>

#include "tests/reference/comment_stripper.h"
#include "engine/prototype_extractor.h"
#include "tests/reference/text_extraction.h"
#include "engine_test_support.h"
#include "platform/dos/text_stream.h"
#include "reference_scanner.h"
#include "reference_stripper.h"

namespace vandrel::engine {
namespace {

// Snippets of C, most of them well formed, so that definitions are found often.
const std::vector<std::string> kSnippets = {
    "int f(void)\n{\n  x = 1;\n}\n", "static char *g(int a, char **b) {\n", "}\n", "  if (a) {\n", "  }\n",
    "struct s {\n  int a;\n};\n", "int v[] = { 1, 2 };\n", "h(a)\nint a;\n{\n", "  x = '{';\n",
    "  s = \"{\\\"\";\n", "void k()\n#ifdef X\n{\n#endif\n", "#define M(x) \\\n  { x }\n",
    "extern \"C\" {\n", "/* f() { */\n", "// g() {\n", "t(void)\n\n\n{\n", "a(){}b(){}\n",
};
// Single characters and pieces that the rules look at, so that every state and every boundary
// of a line (continuations, directives, quotes at the end) turns up too.
const std::vector<std::string> kPieces = {
    "(", ")", "{", "}", "\n", " ", "\t", ";", "x", "*", "\"", "'", "'\\n'", "\\", "\\\n", "\\ \n",
    "/", "/*", "*/", "//", "#define M ", "#if X", "#  define", "#DEF", "#elif", "#endif", "\n#", "\r\n",
    "\r", "=", "\v\f", "\x80\xff", std::string(1, '\0'), std::string(1, '\x1A'),
};

std::string RandomSource(std::mt19937& random, std::size_t pieces) {
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) {
    text += (random() % 4 != 0) ? kSnippets[random() % kSnippets.size()] : kPieces[random() % kPieces.size()];
  }
  return text;
}

// Lines made of the characters the scanner looks at: directive words at their start, quotes,
// braces and backslashes anywhere, and continuations at their end.
std::string RandomLines(std::mt19937& random, std::size_t lines) {
  static const std::vector<std::string> starts = {"", "", " ", "#define ", "#if ", "  #Endif", "#elif ", "# if "};
  static const std::vector<std::string> tokens = {"f()", "g(a)", ")", "{", "}", "'", "\"", "\\", "x", " ",
                                                  ";", "\t", "''", "'\\''", "=", "\r", std::string(1, '\0')};
  static const std::vector<std::string> ends = {"\n", "\n", "\n", "\\\n", "\\ \n", "\\", "'\n", "x'\n", ""};
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += starts[random() % starts.size()];
    for (std::size_t n = random() % 6; n > 0; --n) text += tokens[random() % tokens.size()];
    text += ends[random() % ends.size()];
  }
  return text;
}

// A long line now and then, to cross the 4095-character read limit and the window shift.
std::string RandomLongSource(std::mt19937& random) {
  std::string text = RandomSource(random, 200);
  text += std::string(3000 + random() % 3000, "ax ;)\\"[random() % 6]);
  text += RandomSource(random, 2000);
  return text;
}

std::string DosText(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == dos::kCtrlZ) break;
    if (c != '\r') text.push_back(c);
  }
  return text;
}

void ExpectSameRecords(const std::vector<PrototypeRecord>& fast, const std::vector<PrototypeRecord>& reference,
                       const std::string& source) {
  ASSERT_EQ(testing::TextsOf(fast), testing::TextsOf(reference)) << testing::PrintableBytes(source);
  for (std::size_t i = 0; i < fast.size(); ++i) {
    ASSERT_EQ(fast[i].namePosition, reference[i].namePosition) << testing::PrintableBytes(source);
  }
}

// Extraction takes the name position from its search in the window where it can; it must be
// where Locate name finds it in the record's own text (behind the blank it is folded with, or
// in the text itself where "int " was supplied in front).
void ExpectNamesWhereTheTextSearchFindsThem(const std::vector<PrototypeRecord>& records, const std::string& source) {
  for (const PrototypeRecord& record : records) {
    std::optional<std::size_t> behindBlank = LocateNameInPrototype(" " + record.text);
    ASSERT_TRUE(behindBlank.has_value()) << testing::PrintableBytes(source);
    EXPECT_EQ(record.namePosition, *behindBlank - 1) << record.text << "\n" << testing::PrintableBytes(source);
    if (record.text.starts_with("int ") && LocateNameInPrototype(" " + record.text.substr(4)) == 1u) {
      EXPECT_EQ(LocateNameInPrototype(record.text), record.namePosition) << record.text;
    }
  }
}

TEST(FastPasses, give_what_the_byte_by_byte_machines_give_on_random_sources) {
  std::mt19937 random(19920401);
  std::size_t found = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::string source = (round % 100 == 99) ? RandomLongSource(random)
                               : (round % 2 == 0)  ? RandomSource(random, random() % 60)
                                                   : RandomLines(random, random() % 40);
    const std::string stripped = testing::ReferenceStrip(DosText(source));
    ASSERT_EQ(StripCommentsFromText(source), stripped) << testing::PrintableBytes(source);
    std::vector<PrototypeRecord> records = ExtractFromText(source, "m.c");
    ExpectSameRecords(records, testing::ReferenceScan(stripped, "m.c"), source);
    ExpectNamesWhereTheTextSearchFindsThem(records, source);
    found += records.size();
  }
  EXPECT_GT(found, 1000u);   // the sources are C-like enough to hold definitions
}

// Bytes a DOS source may hold besides its C: CRs anywhere (not only before a LF), tabs, Ctrl-Z.
std::string WithDosBytes(std::mt19937& random, const std::string& source) {
  std::string text;
  for (char c : source) {
    if (c == '\n' && random() % 2 == 0) text += '\r';
    if (random() % 97 == 0) text += "\r\t\r"[random() % 3];
    text += c;
  }
  if (random() % 50 == 0) text.insert(random() % (text.size() + 1), 1, dos::kCtrlZ);
  return text;
}

// The pass 1 text as the temporary file holds it: every LF as CR LF.
std::string AsTemporaryFile(const std::string& stripped) {
  std::string file;
  for (char c : stripped) file += (c == '\n') ? std::string("\r\n") : std::string(1, c);
  return file;
}

TEST(OnePass, gives_the_records_of_both_passes_on_random_sources) {
  std::mt19937 random(20261222);
  std::size_t found = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string source = (round % 100 == 99) ? RandomLongSource(random)
                         : (round % 2 == 0)  ? RandomSource(random, random() % 60)
                                             : RandomLines(random, random() % 40);
    if (round % 3 == 0) source = WithDosBytes(random, source);
    std::vector<PrototypeRecord> twoPasses = ExtractFromText(source, "m.c");
    ExpectSameRecords(ExtractInOnePass(source, "m.c"), twoPasses, source);
    const std::string stripped = StripCommentsFromText(source);
    ExpectSameRecords(ExtractInOnePass(AsTemporaryFile(stripped), "m.c", OnePassInput::StrippedText), twoPasses,
                      source);
    found += twoPasses.size();
  }
  EXPECT_GT(found, 1000u);
}

// Pass 2 over read-back bytes that hold more than CR LF line ends (lone CRs, tabs, Ctrl-Z): the
// records of the reference scanner over the text a DOS text read gives of them. The copy loop
// takes the bytes behind a dropped CR within its step, so CRs at every place in a step count.
TEST(OnePass, scans_read_back_bytes_as_the_reference_scans_their_dos_text) {
  std::mt19937 random(20261224);
  std::size_t found = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string source = (round % 100 == 99) ? RandomLongSource(random)
                               : (round % 2 == 0)  ? RandomSource(random, random() % 60)
                                                   : RandomLines(random, random() % 40);
    std::string bytes = AsTemporaryFile(testing::ReferenceStrip(DosText(source)));
    if (round % 2 == 0) bytes = WithDosBytes(random, bytes);
    const std::vector<PrototypeRecord> reference = testing::ReferenceScan(DosText(bytes), "m.c");
    ExpectSameRecords(ExtractInOnePass(bytes, "m.c", OnePassInput::StrippedText), reference, bytes);
    found += reference.size();
  }
  EXPECT_GT(found, 1000u);
}

// The line copy drops the CRs of read-back bytes within its sixteen-byte step and takes the
// line ends there too: CRs at every place of a step (the lead moves the text through it), runs
// of CRs longer than a step, a CR that ends a step with its LF in the next, lone CRs, and CRs
// beside the bytes that stop the copy, at line ends that end a run of lines ('{', "'") or
// continue one, in front of a directive, a NUL or a Ctrl-Z, and where the copy's room ends
// (lines of 4095 characters and more, the shift of the text window).
TEST(OnePass, scans_read_back_line_ends_at_every_place_in_a_step) {
  const std::string lines = std::string(200, 'v') + ";\r\n";
  const std::string cases[] = {
      "f(a)\r\n{\r\n  x;\r\n}\r\n",
      "g(b)\r\r\n{\r\r\r\n}\r\n\r\n\r\n",
      "h(c)" + std::string(17, '\r') + "\n{" + std::string(33, '\r') + "\n}\r\n",
      "k(d)\r{\r}\rm(e)\r\n{\r}\r\n",
      "n(f) \\\r\n{\r\n}\r\n p(g) \\\r\n\r\n{\r\n}\r\n",
      "#define X \\\r\n  {\r\nq(h)\r\n#if A\r\n{\r\n#endif\r\n}\r\n",
      "s = \"{\r\n\";\r\nr(i)\r\n{ c = '{'\r\n; d = '\r\n'; }\r\nt(j)\r\n{\r\n}\r\n",
      "u(k)\r\n{\r\n}\r\n\r\0\r\nw(l)\r\n{\r\n}\r\n",
      "y(m)\r\n{\r\n}\r\r\x1A\r\nz(n)\r\n{\r\n}\r\n",
      "a(o)" + std::string(4089, ' ') + "\r\r\r\r\r\r\r\r\r\r\r\r\n{\r\n}\r\nb(p)\r\n{\r\n}\r\n",
      "c(q)" + std::string(4090, ' ') + "\r\n{\r\n}\r\nd(r)\r\n{\r\n}\r\n",
      "e(s)" + std::string(4091, ' ') + "\r\n{\r\n}\r\nf(t)\r\n{\r\n}\r\n",
      "g(u)" + std::string(4092, ' ') + "\r\r\n{\r\n}\r\nh(v)\r\n{\r\n}\r\n",
      [&lines] {
        std::string many;
        for (int i = 0; i < 110; ++i) many += (i % 37 == 36) ? "k(w)\r\n{\r\n}\r\n" : lines;
        return many;
      }(),
  };
  std::size_t found = 0;
  for (const std::string& text : cases) {
    for (std::size_t lead = 0; lead < 34; ++lead) {
      const std::string bytes = std::string(lead, ' ') + text;
      const std::vector<PrototypeRecord> reference = testing::ReferenceScan(DosText(bytes), "m.c");
      ExpectSameRecords(ExtractInOnePass(bytes, "m.c", OnePassInput::StrippedText), reference, bytes);
      found += reference.size();
    }
  }
  EXPECT_GT(found, 34 * std::size(cases));
}

// Pass 1's text with CR LF line ends straight from the copy loop, in chunks of any size: the
// bytes a DOS text writer makes of the stripper's text.
TEST(OnePass, strips_to_the_bytes_of_the_temporary_file) {
  std::mt19937 random(20261223);
  for (int round = 0; round < 2000; ++round) {
    std::string source = (round % 2 == 0) ? RandomSource(random, random() % 60) : RandomLines(random, random() % 40);
    if (round % 3 == 0) source = WithDosBytes(random, source);
    const std::size_t room = (round % 4 == 0) ? 16384 : 2 + random() % 40;
    std::string padded = source;
    padded.append(kOnePassSlack, '\0');
    std::vector<char> chunk(room + kOnePassSlack);
    std::string written;
    StripInOnePassWithCrLf(padded.data(), source.size(), chunk.data(), room,
                           [&written](const char* text, std::size_t size) { written.append(text, size); });
    ASSERT_EQ(written, AsTemporaryFile(StripCommentsFromText(source))) << testing::PrintableBytes(source);
  }
}

// Lines around the 4095-character read limit, in front of and behind definitions, with every
// line end: the one-pass scan takes several lines at once only where the line reads would
// give the same logical lines.
TEST(OnePass, gives_the_records_of_both_passes_at_the_read_limit) {
  for (std::size_t length = 4088; length <= 4100; ++length) {
    for (const std::string end : {"\n", "\r\n", "", "\\\n", " {\n"}) {
      for (const std::string filler : {"x", " ", "a(b) ", "#if ", "'", "\\ ", "k(int a)"}) {
        for (std::size_t lead = 1; lead <= 4; ++lead) {
          std::string line(lead, 'x');
          while (line.size() < length) line += filler;
          line.resize(length);
          const std::string source = "g(void)\n{\n}\nint v;\n" + line + end + "h(c)\n{\n}\n" + line + end;
          const std::vector<PrototypeRecord> twoPasses = ExtractFromText(source, "m.c");
          ExpectSameRecords(ExtractInOnePass(source, "m.c"), twoPasses, source);
          ExpectSameRecords(ExtractInOnePass(AsTemporaryFile(StripCommentsFromText(source)), "m.c",
                                             OnePassInput::StrippedText),
                            twoPasses, source);
        }
      }
    }
  }
}

// Written through a DOS text file and read back line by line: the lines that fgets would give.
TEST(FastPasses, read_back_lines_of_a_dos_text_file_as_fgets_gives_them) {
  testing::ScratchDirectory scratch;
  std::mt19937 random(20010911);
  for (int round = 0; round < 300; ++round) {
    const std::string text = DosText(RandomSource(random, random() % 3000));
    {
      dos::TextWriter writer;
      ASSERT_TRUE(writer.Create("t.txt", dos::CreateMode::Truncate, nullptr, 64 + round % 97));
      writer.Write(text.data(), text.size());
      ASSERT_TRUE(writer.Close());
    }
    std::string expectedFile;
    for (char c : text) expectedFile += (c == '\n') ? std::string("\r\n") : std::string(1, c);
    ASSERT_EQ(testing::ReadFile("t.txt").value_or("(none)"), expectedFile);

    dos::TextReader reader;
    std::vector<char> buffer(16 + round % 211);
    ASSERT_EQ(reader.Open("t.txt", buffer.data(), buffer.size()), dos::OpenStatus::Opened);
    const std::size_t limit = 2 + round % 40;
    std::string line(limit, '#');
    std::size_t at = 0;
    while (std::size_t got = reader.ReadLine(line.data(), limit)) {
      std::size_t expected = std::min(limit - 1, text.size() - at);
      std::size_t lineFeed = text.find('\n', at);
      if (lineFeed != std::string::npos && lineFeed - at < expected) expected = lineFeed - at + 1;
      ASSERT_EQ(std::string(line.data(), got), text.substr(at, expected));
      ASSERT_EQ(line[got], '\0');
      at += got;
    }
    ASSERT_EQ(at, text.size());
  }
}

}  // namespace
}  // namespace vandrel::engine
