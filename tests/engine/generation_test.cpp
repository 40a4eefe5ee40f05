// The generation run: both pass modes and every thread count give the same bytes; the
// temporary file's rules; messages for sources that cannot be read; the output file's
// question, creation failure and write failure; the output format.
#include "engine/generation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/accurate_scanner.h"
#include "tests/reference/table_ordering.h"
#include "tests/reference/prototype_file.h"
#include "engine/source_passes.h"
#include "engine/temporary_file.h"
#include "tests/reference/text_extraction.h"
#include "engine/work_areas.h"
#include "engine_test_support.h"
#include "tests/support/child_process.h"

namespace vandrel::engine {
namespace {

using testing::ReadFile;
using testing::RecordingReporter;
using testing::ScratchDirectory;
using testing::WriteFile;
using Lines = std::vector<std::string>;

using testing::HeldFiles;

const char* kMixedSource =
    "/* a block comment\r\n   over two lines */\r\n"
    "static int\r\nfoo (int a,\r\n\tchar *b) // line comment\r\n{\r\n  return a;\r\n}\r\n"
    "char *s = \"/* {\";\r\nint (*getfp(void))(int) {\n}\n";

RunRequest Request(std::vector<std::string> sources, PassMode mode, unsigned jobs = 1) {
  RunRequest request;
  request.outputPath = "out.h";
  request.sources = std::move(sources);
  request.passMode = mode;
  request.jobs = jobs;
  request.askBeforeOverwrite = false;
  return request;
}

std::vector<std::string> ManySources() {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    std::string name = "f" + std::to_string(i) + ".c";
    std::string body = kMixedSource;
    for (int j = 0; j <= i; ++j) body += "int g" + std::to_string(j) + "_" + std::to_string(i) + "(void)\n{\n}\n";
    WriteFile(name, body);
    names.push_back(name);
  }
  return names;
}

TEST(GenerateText, gives_the_same_bytes_in_both_pass_modes_and_on_any_number_of_threads) {
  ScratchDirectory scratch;
  std::vector<std::string> sources = ManySources();
  for (SortMode sort : {SortMode::Unsorted, SortMode::ByName, SortMode::ByType}) {
    RecordingReporter reporter;
    RunRequest request = Request(sources, PassMode::TemporaryFile);
    request.options.sort = sort;
    std::string expected = GenerateText(request, reporter).text;
    EXPECT_NE(expected.find("static int foo (int a, char *b);"), std::string::npos);
    for (unsigned jobs : {1u, 2u, 3u, 8u, 64u}) {
      request.passMode = PassMode::InMemory;
      request.jobs = jobs;
      EXPECT_EQ(GenerateText(request, reporter).text, expected) << jobs << " jobs";
    }
    EXPECT_TRUE(reporter.calls.empty());
  }
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(scratch.Files(), sources);   // no temporary file left
}

// Pass 1 writes a large source's text in more than one piece (its CR LF text is larger than
// the most it writes at once): the pieces meet without a byte lost or doubled.
TEST(GenerateText, gives_the_same_bytes_in_both_pass_modes_for_a_source_written_in_pieces) {
  ScratchDirectory scratch;
  std::string body;
  for (int i = 0; body.size() < (5u << 20); ++i) {
    body += "int f" + std::to_string(i) + "(char *s)\n{\n}\n/* a comment */\n";
    body.append(100000, '\n');   // line ends, each twice as long in the temporary file
  }
  WriteFile("large.c", body);
  RecordingReporter reporter;
  const std::string expected = GenerateText(Request({"large.c"}, PassMode::InMemory), reporter).text;
  EXPECT_NE(expected.find("int f52(char *s);"), std::string::npos);
  EXPECT_EQ(GenerateText(Request({"large.c"}, PassMode::TemporaryFile), reporter).text, expected);
  EXPECT_TRUE(reporter.calls.empty());
}

// The run sorts and formats each module's block on its own: it must give what sorting and
// formatting the whole table gives, also where list entries share a module path (one file
// listed twice, or in another letter case), where neighbouring paths differ only in front of
// their last bytes, and where files without definitions stand between.
TEST(GenerateText, gives_what_the_whole_table_gives_when_entries_share_module_paths) {
  ScratchDirectory scratch;
  std::vector<std::string> sources = ManySources();
  WriteFile("empty.c", "int x;\n");
  ASSERT_EQ(::symlink("f3.c", "F3.C"), 0);
  for (const char* directory : {"one", "two"}) {
    ASSERT_EQ(::mkdir(directory, 0755), 0);
    WriteFile(std::string(directory) + "/long_name.c", "int in_" + std::string(directory) + "(void) {}\n");
  }
  sources = {"f3.c", "f1.c", "empty.c", "F3.C", "f1.c", "f1.c", "./f3.c", "f11.c", "empty.c", "f3.c",
             "one/long_name.c", "two/long_name.c", "one/long_name.c"};
  for (SortMode sort : {SortMode::Unsorted, SortMode::ByName, SortMode::ByType}) {
    for (bool align : {false, true}) {
      std::vector<PrototypeRecord> table;
      for (const std::string& source : sources) {
        for (PrototypeRecord& record : ExtractFromText(*ReadFile(source), dos::LowerCase(source))) {
          table.push_back(std::move(record));
        }
      }
      SortPrototypes(table, sort);
      if (align) AlignNames(table);
      const std::string expected = FormatPrototypeFile(table, false, dos::PathStyle::Posix);
      for (PassMode mode : {PassMode::TemporaryFile, PassMode::InMemory}) {
        for (unsigned jobs : {1u, 4u}) {
          RecordingReporter reporter;
          RunRequest request = Request(sources, mode, jobs);
          request.options.sort = sort;
          request.options.align = align;
          EXPECT_EQ(GenerateText(request, reporter).text, expected) << static_cast<int>(sort) << align << jobs;
        }
      }
    }
  }
}

// The accurate path's sources: conditions, static definitions, a K&R one, a name column.
void WriteAccurateSources() {
  WriteFile("c1.c",
            "#ifdef A\nstatic int a1(void) { return 0; }\nint a2(int x) { return x; }\n#else\n"
            "long a1(void) { return 1; }\n#endif\nstatic char *zz(a, b) int a; char *b; { return b; }\n"
            "#if B\nvoid bb(void) {}\n#endif\nunsigned long long very_long_return_type(void) {}\n");
  WriteFile("c2.c", "#ifdef A\nint a9(void) {}\n#endif\nint mid(void) {}\n#ifdef A\nint a8(void) {}\n#endif\n");
  WriteFile("none.c", "int x;\n");
}

// What the whole table gives for the accurate path: every file's records and conditions joined,
// filtered, sorted, formatted at once and wrapped in the guard.
std::string WholeTableText(const std::vector<std::string>& sources, const RunRequest& request, LineEnds lineEnds) {
  std::vector<PrototypeRecord> table;
  std::vector<ConditionBranch> conditions(1);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    AccurateScanResult scan;
    ScanAccurately(*ReadFile(sources[i]), "", scan);
    const std::uint32_t offset = static_cast<std::uint32_t>(conditions.size()) - 1;
    auto moved = [offset](std::uint32_t branch) { return branch != 0 ? branch + offset : 0; };
    for (std::size_t b = 1; b < scan.conditions.size(); ++b) {
      ConditionBranch branch = scan.conditions[b];
      branch.parent = moved(branch.parent);
      branch.group = moved(branch.group);
      branch.previous = moved(branch.previous);
      conditions.push_back(branch);
    }
    for (PrototypeRecord& record : scan.records) {
      const bool isStatic = IsDeclaredStatic(record.text, record.namePosition);
      if (request.choices.statics != StaticFilter::Keep && isStatic != (request.choices.statics == StaticFilter::Only)) {
        continue;
      }
      record.modulePath = dos::LowerCase(sources[i]);
      record.module = static_cast<std::uint32_t>(i);
      if (record.condition != 0) record.condition += offset;
      table.push_back(std::move(record));
    }
  }
  SortPrototypes(table, request.options.sort);
  TextLayout layout{lineEnds, request.options.align ? AlignedNameColumn(table) : 0};
  layout.conditions = &conditions;
  if (request.choices.locations) layout.locationFiles = &sources;
  std::string text = FormatPrototypeFile(table, false, dos::PathStyle::Posix, layout);
  if (!request.choices.guard.empty()) text = WrapInIncludeGuard(text, request.choices.guard, lineEnds);
  return text;
}

// Parts stored in a string of the announced size, as a file written at offsets would hold them.
struct CollectedParts : OutputParts {
  std::string bytes;
  std::mutex mutex;
  bool WriteAt(std::size_t offset, std::string_view part) override {
    std::lock_guard lock(mutex);
    if (offset + part.size() > bytes.size()) return false;
    bytes.replace(offset, part.size(), part);
    return true;
  }
};

// The run table keeps each entry's conditions apart: two entries of one module path under
// conditions of the same text still get a #if each, as when the whole table was formatted.
TEST(GenerateOutput, gives_what_the_whole_table_gives_for_the_accurate_path_and_its_choices) {
  ScratchDirectory scratch;
  WriteAccurateSources();
  const std::vector<std::string> sources = {"c1.c", "none.c", "c2.c", "C1.C", "c2.c", "c1.c"};
  ASSERT_EQ(::symlink("c1.c", "C1.C"), 0);
  for (SortMode sort : {SortMode::Unsorted, SortMode::ByName, SortMode::ByType}) {
    for (StaticFilter statics : {StaticFilter::Keep, StaticFilter::Omit, StaticFilter::Only}) {
      for (int extras = 0; extras < 4; ++extras) {
        RunRequest request = Request(sources, PassMode::InMemory);
        request.choices.recognizer = Recognizer::Accurate;
        request.choices.statics = statics;
        request.choices.locations = (extras & 1) != 0;
        if (extras & 2) request.choices.guard = "OUT_H";
        request.options.sort = sort;
        request.options.align = extras != 1;
        const std::string expected = WholeTableText(sources, request, LineEnds::CrLf);
        ASSERT_NE(expected.find("#if"), std::string::npos);
        for (unsigned jobs : {1u, 3u}) {
          request.jobs = jobs;
          RecordingReporter reporter;
          EXPECT_EQ(GenerateOutput(request, reporter, LineEnds::CrLf).text.View(), expected)
              << static_cast<int>(sort) << static_cast<int>(statics) << extras << jobs;
          // The same bytes handed over part by part.
          CollectedParts parts;
          const OutputDelivery deliver = [&parts](std::size_t size, const std::function<bool(OutputParts&)>& fill) {
            parts.bytes.assign(size, '\0');
            return std::optional<bool>(fill(parts));
          };
          const GeneratedOutput delivered = GenerateOutput(request, reporter, LineEnds::CrLf, nullptr, &deliver);
          EXPECT_EQ(delivered.delivered, std::optional<bool>(true));
          EXPECT_TRUE(delivered.text.View().empty());
          EXPECT_EQ(parts.bytes, expected) << static_cast<int>(sort) << static_cast<int>(statics) << extras << jobs;
        }
      }
    }
  }
}

// The accurate path reads a source as DOS text, as the classic one does: every CR dropped
// wherever it stands (at a line end, alone, inside a word or a splice), nothing from a Ctrl-Z on.
TEST(GenerateOutput, reads_each_source_of_the_accurate_path_as_dos_text) {
  ScratchDirectory scratch;
  struct Case {
    std::string bytes;
    std::string dosText;
    std::string declaration;   // one that the text gives
  };
  const Case cases[] = {
      {"int f(void)\r\n{\r\n}\r\n", "int f(void)\n{\n}\n", "int f(void);"},
      {"in\rt g(int a,\r\r\n long b)\r{}\r\n", "int g(int a,\n long b){}\n", "int g(int a, long b);"},
      {"#define X \\\r\n  {\r\nint h(void) {}\r\n", "#define X \\\n  {\nint h(void) {}\n", "int h(void);"},
      {"int k(void) {}\r\n\x1A\r\nint gone(void) {}\r\n", "int k(void) {}\n", "int k(void);"},
      {"int m(void) {}\r", "int m(void) {}", "int m(void);"},
  };
  for (const Case& c : cases) {
    RunRequest request = Request({"m.c"}, PassMode::InMemory);
    request.choices.recognizer = Recognizer::Accurate;
    RecordingReporter reporter;
    WriteFile("m.c", c.bytes);
    const std::string read(GenerateOutput(request, reporter, LineEnds::Lf).text.View());
    WriteFile("m.c", c.dosText);
    const std::string expected(GenerateOutput(request, reporter, LineEnds::Lf).text.View());
    EXPECT_NE(expected.find(c.declaration), std::string::npos) << expected;
    EXPECT_EQ(read, expected) << c.declaration;
  }
}

TEST(GenerateOutput, tells_when_the_parts_could_not_be_stored_and_makes_the_text_when_they_cannot_be_taken) {
  ScratchDirectory scratch;
  WriteAccurateSources();
  RunRequest request = Request({"c1.c", "c2.c"}, PassMode::InMemory, 2);
  RecordingReporter reporter;
  const std::string whole(GenerateOutput(request, reporter, LineEnds::Lf).text.View());
  const OutputDelivery failing = [](std::size_t, const std::function<bool(OutputParts&)>& fill) {
    struct Refusing : OutputParts {
      bool WriteAt(std::size_t, std::string_view) override { return false; }
    } refusing;
    return std::optional<bool>(fill(refusing));
  };
  EXPECT_EQ(GenerateOutput(request, reporter, LineEnds::Lf, nullptr, &failing).delivered, std::optional<bool>(false));
  const OutputDelivery declining = [](std::size_t, const std::function<bool(OutputParts&)>&) {
    return std::optional<bool>();
  };
  const GeneratedOutput made = GenerateOutput(request, reporter, LineEnds::Lf, nullptr, &declining);
  EXPECT_FALSE(made.delivered.has_value());
  EXPECT_EQ(made.text.View(), whole);
}

TEST(GenerateText, leaves_no_temporary_file_behind_after_any_source) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\n");
  ASSERT_EQ(::mkdir("dir.c", 0755), 0);
  RecordingReporter reporter;
  GenerateText(Request({"a.c", "missing.c", "dir.c", "a.c"}, PassMode::TemporaryFile), reporter);
  EXPECT_EQ(scratch.Files(), (Lines{"a.c", "dir.c"}));
}

// A file under a temporary name that another run holds (in use), or that is no regular file, is
// never touched; a leftover (a killed run's: nobody holds it) goes.
TEST(GenerateText, never_touches_a_file_it_did_not_create_under_a_temporary_name) {
  ScratchDirectory scratch;
  HeldFiles held;
  for (const char* name : {"Proto000.$$$", "Proto001.$$$", "Proto002.$$$"}) ASSERT_TRUE(held.Hold(name, "keep { me"));
  ASSERT_EQ(::symlink("victim", "Proto003.$$$"), 0);
  WriteFile("Proto004.$$$", "left over");
  WriteFile("a.c", "int f(void)\n{\n}\n");
  RecordingReporter reporter;
  std::string text = GenerateText(Request({"a.c", "a.c"}, PassMode::TemporaryFile), reporter).text;
  EXPECT_EQ(text, "\n/* Prototypes for a.c */\n\nint f(void);\nint f(void);\n\n");
  for (const char* name : {"Proto000.$$$", "Proto001.$$$", "Proto002.$$$"}) EXPECT_EQ(ReadFile(name), "keep { me");
  EXPECT_EQ(ReadFile("victim"), std::nullopt);   // the link was not followed
  EXPECT_EQ(scratch.Files(), (Lines{"Proto000.$$$", "Proto001.$$$", "Proto002.$$$", "Proto003.$$$", "a.c"}));
}

// Each entry's step runs once, before its source is opened (in memory on the thread that scans
// it; the temporary-file passes take every step first); decide comes before any message of the
// sources, and before any source is opened where the passes report as they go. Its answer either
// lets the run report and make its texts or stops it with nothing reported, and a step that
// throws ends the run with its exception.
TEST(GenerateTextPerSource, takes_each_entrys_step_before_its_source_and_stops_where_decide_says) {
  ScratchDirectory scratch;
  std::vector<std::string> sources = ManySources();
  sources.push_back("Missing.c");
  const std::vector<std::string> guards(sources.size());
  for (PassMode mode : {PassMode::TemporaryFile, PassMode::InMemory}) {
    for (unsigned jobs : {1u, 4u}) {
      for (bool go : {true, false}) {
        RunRequest request = Request(sources, mode, jobs);
        std::vector<std::atomic<int>> ran(sources.size());
        std::atomic<bool> decided{false}, openedBeforeStep{false}, openedBeforeDecision{false};
        std::atomic<std::size_t> opened{0};
        request.protectedSource = [&](const std::string& entry, const dos::FileIdentity*) {
          const auto i = static_cast<std::size_t>(std::find(sources.begin(), sources.end(), entry) - sources.begin());
          if (ran.at(i) != 1) openedBeforeStep = true;
          if (!decided) openedBeforeDecision = true;
          ++opened;
          return false;
        };
        EntrySteps steps;
        steps.step = [&](std::size_t entry, unsigned thread) {
          EXPECT_LT(thread, jobs);
          ++ran.at(entry);
        };
        steps.decide = [&] {
          for (const std::atomic<int>& count : ran) EXPECT_EQ(count, 1);
          decided = true;
          return go;
        };
        RecordingReporter reporter;
        const GeneratedTexts generated = GenerateTextPerSource(request, reporter, LineEnds::Lf, guards, nullptr, &steps);
        const std::string where = std::to_string(static_cast<int>(mode)) + " " + std::to_string(jobs) + " " + (go ? "go" : "stop");
        const bool reportsAsItGoes = mode == PassMode::TemporaryFile;
        EXPECT_TRUE(decided) << where;
        EXPECT_FALSE(openedBeforeStep) << where;
        EXPECT_EQ(openedBeforeDecision, !reportsAsItGoes) << where;
        EXPECT_EQ(opened, reportsAsItGoes && !go ? 0u : sources.size()) << where;
        EXPECT_EQ(generated.stopped, !go) << where;
        EXPECT_TRUE(generated.texts.empty()) << where;   // Missing.c was not read either way
        EXPECT_EQ(reporter.FileErrors().empty(), !go) << where;
      }
    }
  }
  for (unsigned jobs : {1u, 4u}) {
    RunRequest request = Request(sources, PassMode::InMemory, jobs);
    EntrySteps steps;
    steps.step = [](std::size_t entry, unsigned) {
      if (entry == 7) throw std::runtime_error("entry 7");
    };
    steps.decide = [] { return true; };
    RecordingReporter reporter;
    EXPECT_THROW(GenerateTextPerSource(request, reporter, LineEnds::Lf, guards, nullptr, &steps), std::runtime_error);
    EXPECT_TRUE(reporter.FileErrors().empty());
  }
}

TEST(GenerateText, reports_a_missing_source_twice_through_the_temporary_file_and_once_in_memory) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\n");
  for (PassMode mode : {PassMode::TemporaryFile, PassMode::InMemory}) {
    RecordingReporter reporter;
    const GeneratedText generated = GenerateText(Request({"Missing.c", "a.c"}, mode), reporter);
    const std::string& text = generated.text;
    const bool everySourceRead = generated.everySourceRead;
    EXPECT_EQ(text, "\n/* Prototypes for a.c */\n\nint f(void);\n\n");   // the run went on
    EXPECT_FALSE(everySourceRead);
    Lines errors = reporter.FileErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Unable to open Missing.c\n");   // the entry as given
    if (mode == PassMode::TemporaryFile) {
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[1].substr(0, 20), "Unable to open Proto");
      EXPECT_EQ(errors[1].substr(23), ".$$$\n");
    } else {
      EXPECT_EQ(errors.size(), 1u);
    }
  }
}

// With a protected source to look for, the temporary-file run holds each file's messages: a
// protected source ends the run before any of them (and leaves no temporary file), a run
// without one shows them all, and a fatal error on the way shows those held so far first.
TEST(GenerateText, holds_the_temporary_file_runs_messages_while_it_looks_for_a_protected_source) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\n");
  WriteFile("b.c", "int g(void)\n{\n}\n");
  RunRequest request = Request({"Missing.c", "a.c", "b.c", "a.c"}, PassMode::TemporaryFile);
  Lines asked;
  request.protectedSource = [&asked](const std::string& entry, const dos::FileIdentity* identity) {
    asked.push_back(entry + (identity != nullptr ? " opened" : " missing"));
    return entry == "b.c";
  };
  RecordingReporter stopped;
  const GeneratedText protectedRun = GenerateText(request, stopped);
  EXPECT_EQ(protectedRun.protectedSource, std::optional<std::size_t>(2));
  EXPECT_EQ(protectedRun.text, "");
  EXPECT_EQ(stopped.calls, Lines{});
  EXPECT_EQ(asked, (Lines{"Missing.c missing", "a.c opened", "b.c opened"}));
  EXPECT_EQ(scratch.Files(), (Lines{"a.c", "b.c"}));

  request.protectedSource = [](const std::string&, const dos::FileIdentity*) { return false; };
  RecordingReporter held;
  const GeneratedText fullRun = GenerateText(request, held);
  RecordingReporter unguarded;
  RunRequest plain = request;
  plain.protectedSource = nullptr;
  EXPECT_EQ(fullRun.text, GenerateText(plain, unguarded).text);
  EXPECT_FALSE(fullRun.protectedSource);
  EXPECT_EQ(held.calls, unguarded.calls);
  ASSERT_EQ(held.FileErrors().size(), 2u);   // the source and the temporary file pass 2 finds none of

  // Every temporary name taken (in use by other runs) while b.c is looked at: no name for it
  // ends the program.
  HeldFiles taken;
  bool everyNameHeld = true;
  request.protectedSource = [&](const std::string& entry, const dos::FileIdentity*) {
    if (entry == "b.c") everyNameHeld = taken.HoldEveryTemporaryName();
    return false;
  };
  RecordingReporter fatal;
  EXPECT_THROW(GenerateText(request, fatal), testing::FatalRunError);
  if (!everyNameHeld) GTEST_SKIP() << "too few file descriptors to hold every name";
  Lines expected = unguarded.calls;
  expected.push_back("FatalError Unable to generate temporary filename");
  EXPECT_EQ(fatal.calls, expected);
}

// A reporter that records the accurate path's warnings as well.
class WarningsRecorder : public RecordingReporter {
 public:
  void Warning(const std::string& message) override { calls.push_back("Warning " + message); }
};

// The in-memory run of either recognizer asks the guard as it opens each source, with what the
// open gave: a protected source ends it before any message or warning (they wait for the
// end of the run), and a guard that names nothing changes nothing.
TEST(GenerateText, a_protected_source_ends_either_recognizers_run_before_its_messages_and_warnings) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\n");
  WriteFile("b.c", "int g(void)\n{\n}\n");
  WriteFile("warn.c", "int f CMP(==)\n{\n}\n");   // the accurate path warns of it
  const std::pair<Recognizer, unsigned> runs[] = {
      {Recognizer::Classic, 1}, {Recognizer::Classic, 3}, {Recognizer::Accurate, 1}, {Recognizer::Accurate, 3}};
  for (const auto& [recognizer, jobs] : runs) {
    const std::string run = (recognizer == Recognizer::Classic ? "classic -j" : "accurate -j") + std::to_string(jobs);
    RunRequest request = Request({"Missing.c", "warn.c", "a.c", "b.c", "a.c"}, PassMode::InMemory, jobs);
    request.choices.recognizer = recognizer;
    std::mutex mutex;
    Lines asked;
    request.protectedSource = [&](const std::string& entry, const dos::FileIdentity* identity) {
      std::lock_guard lock(mutex);
      asked.push_back(entry + (identity != nullptr ? " opened" : " missing"));
      return entry == "b.c";
    };
    WarningsRecorder stopped;
    const GeneratedText protectedRun = GenerateText(request, stopped);
    EXPECT_EQ(protectedRun.protectedSource, std::optional<std::size_t>(3)) << run;
    EXPECT_EQ(protectedRun.text, "") << run;
    EXPECT_EQ(stopped.calls, Lines{}) << run;
    if (jobs == 1) {
      EXPECT_EQ(asked, (Lines{"Missing.c missing", "warn.c opened", "a.c opened", "b.c opened"})) << run;
    }

    request.protectedSource = [](const std::string&, const dos::FileIdentity*) { return false; };
    WarningsRecorder guarded, unguarded;
    const GeneratedText fullRun = GenerateText(request, guarded);
    RunRequest plain = request;
    plain.protectedSource = nullptr;
    EXPECT_EQ(fullRun.text, GenerateText(plain, unguarded).text) << run;
    EXPECT_FALSE(fullRun.protectedSource) << run;
    EXPECT_EQ(guarded.calls, unguarded.calls) << run;
    EXPECT_EQ(guarded.calls.size(), recognizer == Recognizer::Accurate ? 2u : 1u) << run;   // and the warning
  }
}

// Two threads each meet a protected source; whichever finds its own first, the run names the one
// first in list order, with either recognizer. The guard orders the two finds: the later entry
// first, then the earlier.
TEST(GenerateText, names_the_protected_source_first_in_list_order_whichever_thread_finds_it_first) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\n");
  WriteFile("b.c", "int g(void)\n{\n}\n");
  for (const auto& [recognizer, firstFound] : {std::pair(Recognizer::Classic, "a.c"), std::pair(Recognizer::Classic, "b.c"),
                                               std::pair(Recognizer::Accurate, "a.c"), std::pair(Recognizer::Accurate, "b.c")}) {
    std::mutex mutex;
    std::condition_variable changed;
    Lines entered, done;
    auto waitFor = [&](std::unique_lock<std::mutex>& lock, Lines& list, const std::string& entry) {
      changed.wait_for(lock, std::chrono::seconds(5),
                       [&] { return std::find(list.begin(), list.end(), entry) != list.end(); });
    };
    RunRequest request = Request({"a.c", "b.c"}, PassMode::InMemory, 2);
    request.choices.recognizer = recognizer;
    request.protectedSource = [&](const std::string& entry, const dos::FileIdentity*) {
      const std::string other = entry == "a.c" ? "b.c" : "a.c";
      std::unique_lock lock(mutex);
      entered.push_back(entry);
      changed.notify_all();
      if (entry == firstFound) {
        waitFor(lock, entered, other);   // both files taken before either is found
      } else {
        waitFor(lock, done, other);
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));   // the other's find is stored
        lock.lock();
      }
      done.push_back(entry);
      changed.notify_all();
      return true;
    };
    RecordingReporter reporter;
    EXPECT_EQ(GenerateText(request, reporter).protectedSource, std::optional<std::size_t>(0))
        << firstFound << (recognizer == Recognizer::Accurate ? " accurate" : " classic");
  }
}

TEST(GenerateText, reports_a_directory_or_fifo_source_without_reading_it) {
  ScratchDirectory scratch;
  ASSERT_EQ(::mkdir("dir.c", 0755), 0);
  ASSERT_EQ(::mkfifo("fifo.c", 0644), 0);   // reading it would block: no writer
  RecordingReporter reporter;
  std::string text = GenerateText(Request({"dir.c", "fifo.c"}, PassMode::InMemory, 2), reporter).text;
  EXPECT_EQ(text, "\n");
  EXPECT_EQ(reporter.FileErrors(), (Lines{"Unable to open dir.c\n", "Unable to open fifo.c\n"}));
}

// Where the temporary file cannot be made (here the current directory no longer exists), the
// temporary-file run scans each source in memory instead: the same bytes, no message.
TEST(GenerateText, runs_in_memory_in_a_directory_where_no_file_can_be_made) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\n");
  std::string source = scratch.path() + "/a.c";
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  std::filesystem::remove(scratch.path() + "/gone");   // the current directory no longer exists

  for (PassMode mode : {PassMode::InMemory, PassMode::TemporaryFile}) {
    RecordingReporter reporter;
    const GeneratedText generated = GenerateText(Request({source, "missing.c", source}, mode), reporter);
    EXPECT_EQ(generated.text, "\n/* Prototypes for a.c */\n\nint f(void);\nint f(void);\n\n");
    EXPECT_EQ(reporter.FileErrors(), Lines{"Unable to open missing.c\n"});   // the source alone
    EXPECT_EQ(generated.sourcesRead, 2u);
  }
}

TEST(GenerateText, starts_every_file_afresh) {
  ScratchDirectory scratch;
  WriteFile("open.c", "char *s = \"never closed;\n{ { {\n");
  WriteFile("b.c", "int f(void)\n{\n}\n");
  RecordingReporter reporter;
  EXPECT_EQ(GenerateText(Request({"open.c", "b.c"}, PassMode::TemporaryFile), reporter).text,
            "\n/* Prototypes for b.c */\n\nint f(void);\n\n");
}

TEST(RunGeneration, writes_every_definition_of_a_run_beyond_1023) {
  ScratchDirectory scratch;
  std::string first, second;
  for (int i = 0; i < 700; ++i) first += "int a" + std::to_string(i) + "(void){}\n";
  for (int i = 0; i < 700; ++i) second += "int b" + std::to_string(i) + "(void){}\n";
  WriteFile("a.c", first);
  WriteFile("b.c", second);
  RunRequest request = Request({"a.c", "b.c"}, PassMode::TemporaryFile);
  request.options.sort = SortMode::ByName;
  RecordingReporter reporter;
  ASSERT_TRUE(RunGeneration(request, reporter).outputWritten);
  std::string output = *ReadFile("out.h");
  EXPECT_EQ(std::count(output.begin(), output.end(), ';'), 1400);
  EXPECT_TRUE(output.ends_with("int b99(void);\r\n\r\n"));   // last in name order
}

TEST(SourceFileProcessor, moves_on_to_the_next_free_name_when_the_chosen_one_is_taken) {
  ScratchDirectory scratch;
  HeldFiles held;
  ASSERT_TRUE(held.Hold("Proto000.$$$", "mine"));
  WriteFile("a.c", "int f(void)\n{\n}\n");
  TemporaryFileNames names;
  EXPECT_EQ(names.Current(), "Proto001.$$$");   // the first one exists, may be written, is in use
  ASSERT_TRUE(held.Hold("Proto001.$$$", "appeared later"));
  EXPECT_EQ(names.Current(), "Proto001.$$$");   // chosen once: not tested again
  RecordingReporter reporter;
  SourceFileProcessor processor = SourceFileProcessor::WithOwnBuffers();
  FileOutcome outcome = processor.ProcessThroughTemporaryFile("a.c", names, reporter);
  EXPECT_EQ(testing::TextsOf(outcome.records), Lines{"int f(void);"});
  EXPECT_EQ(names.Current(), "Proto002.$$$");
  EXPECT_EQ(ReadFile("Proto000.$$$"), "mine");
  EXPECT_EQ(ReadFile("Proto001.$$$"), "appeared later");
  EXPECT_EQ(scratch.Files(), (Lines{"Proto000.$$$", "Proto001.$$$", "a.c"}));
}

TEST(SourceFileProcessor, ends_the_program_when_every_temporary_name_is_taken) {
  ScratchDirectory scratch;
  HeldFiles held;
  if (!held.HoldEveryTemporaryName()) GTEST_SKIP() << "too few file descriptors to hold every name";
  WriteFile("a.c", "int f(void)\n{\n}\n");
  TemporaryFileNames names;
  EXPECT_EQ(names.Current(), std::nullopt);
  RecordingReporter reporter;
  SourceFileProcessor processor = SourceFileProcessor::WithOwnBuffers();
  EXPECT_THROW(processor.ProcessThroughTemporaryFile("a.c", names, reporter), testing::FatalRunError);
  EXPECT_EQ(reporter.calls, Lines{"FatalError Unable to generate temporary filename"});
}

// Leftovers of killed runs (files of this user under every temporary name, which nobody holds)
// make no run fail: the first run removes them all and takes the first name.
TEST(SourceFileProcessor, leftovers_under_every_temporary_name_are_removed_and_a_name_taken) {
  ScratchDirectory scratch;
  for (int n = 0; n < kTemporaryNameCount; ++n) WriteFile(TemporaryFileName(n), "left over");
  WriteFile("a.c", "int f(void)\n{\n}\n");
  TemporaryFileNames names;
  EXPECT_EQ(names.Current(), "Proto000.$$$");
  RecordingReporter reporter;
  SourceFileProcessor processor = SourceFileProcessor::WithOwnBuffers();
  FileOutcome outcome = processor.ProcessThroughTemporaryFile("a.c", names, reporter);
  EXPECT_EQ(testing::TextsOf(outcome.records), Lines{"int f(void);"});
  EXPECT_TRUE(reporter.calls.empty());
  EXPECT_EQ(scratch.Files(), Lines{"a.c"});
}

// While pass 1 writes it and pass 2 reads it, the temporary file is held: another run meeting
// it takes it for a file in use, not for a leftover.
TEST(SourceFileProcessor, the_temporary_file_is_held_while_it_is_in_use) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\n");
  TemporaryFileNames names;
  dos::TextWriter writer;
  std::string name;
  CreatedFile created;
  std::vector<char> buffer(kFileBufferSize);
  ASSERT_EQ(names.Create(writer, buffer.data(), name, created), TemporaryCreation::Created);
  EXPECT_EQ(name, "Proto000.$$$");
  EXPECT_FALSE(IsLeftoverTemporaryFile(name));
  EXPECT_FALSE(RemoveLeftoverTemporaryFile(name));
  TemporaryFileNames other;
  EXPECT_EQ(other.Current(), "Proto001.$$$");
  RemoveCreatedFile(created);
  writer.Close();
  EXPECT_EQ(scratch.Files(), Lines{"a.c"});
}

TEST(RunGeneration, writes_dos_text_and_shows_the_busy_state_around_the_work) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\n");
  RecordingReporter reporter;
  RunResult result = RunGeneration(Request({"a.c"}, PassMode::TemporaryFile), reporter);
  EXPECT_TRUE(result.outputWritten);
  EXPECT_TRUE(result.everySourceRead);
  EXPECT_EQ(ReadFile("out.h"), "\r\n/* Prototypes for a.c */\r\n\r\nint f(void);\r\n\r\n");
  EXPECT_EQ(reporter.calls, (Lines{"Busy on", "Busy off"}));
}

TEST(RunGeneration, asks_before_overwriting_and_leaves_the_file_alone_on_no) {
  ScratchDirectory scratch;
  WriteFile("out.h", "old");
  RunRequest request = Request({}, PassMode::TemporaryFile);
  request.askBeforeOverwrite = true;
  RecordingReporter no;
  no.overwriteAnswers = {false};
  EXPECT_FALSE(RunGeneration(request, no).outputWritten);
  EXPECT_EQ(no.calls, Lines{"ConfirmOverwrite File out.h already exists\nOverwrite it?"});
  EXPECT_EQ(ReadFile("out.h"), "old");

  RecordingReporter yes;
  EXPECT_TRUE(RunGeneration(request, yes).outputWritten);
  EXPECT_EQ(ReadFile("out.h"), "\r\n");   // an empty list still writes its CR LF
}

TEST(RunGeneration, reads_no_source_when_the_output_cannot_be_created) {
  ScratchDirectory scratch;
  for (const std::string output : {"no/such/dir/out.h", "", "."}) {
    RunRequest request = Request({"missing.c"}, PassMode::TemporaryFile);
    request.outputPath = output;
    request.askBeforeOverwrite = true;
    RecordingReporter reporter;
    EXPECT_FALSE(RunGeneration(request, reporter).outputWritten);
    Lines expected{"OutputError Unable to write to file " + output};
    if (output == ".") expected.insert(expected.begin(), "ConfirmOverwrite File . already exists\nOverwrite it?");
    EXPECT_EQ(reporter.calls, expected);   // no message about the missing source
  }
  EXPECT_TRUE(scratch.Files().empty());
}

TEST(RunGeneration, reports_an_output_that_could_not_be_written) {
  ScratchDirectory scratch;
  RunRequest request = Request({}, PassMode::InMemory);
  request.outputPath = "/dev/full";
  RecordingReporter reporter;
  EXPECT_FALSE(RunGeneration(request, reporter).outputWritten);
  EXPECT_EQ(reporter.calls, (Lines{"Busy on", "Busy off", "OutputError Unable to write to file /dev/full"}));
}

// The dialog's run writes its new output beside the old one and renames it over at the end:
// until then the old output stays whole, and no way out of the run leaves the new file behind.
// A reporter that stops the run at its first message about a source, with the old output and
// the files beside it as they are at that moment.
class StoppingReporter : public RecordingReporter {
 public:
  enum class Stop { Kill, Throw };
  explicit StoppingReporter(Stop stop) : stop_(stop) {}
  void FileError(const std::string& message) override {
    RecordingReporter::FileError(message);
    if (stop_ == Stop::Kill) raise(SIGKILL);
    throw std::bad_alloc();
  }

 private:
  Stop stop_;
};

TEST(RunGeneration, keeps_the_old_output_whole_until_the_new_one_is_renamed_over_it) {
  ScratchDirectory scratch;
  const std::string before = "\r\n/* Prototypes for old.c */\r\n\r\nint old(void);\r\n\r\n";
  WriteFile("a.c", "int f(void)\n{\n}\n");
  // Killed during the run, after the first source: the old output is all there is.
  WriteFile("out.h", before);
  const vandrel::testing::ChildEnd killed = vandrel::testing::RunInChildProcess([] {
    StoppingReporter killing(StoppingReporter::Stop::Kill);
    RunGeneration(Request({"a.c", "missing.c"}, PassMode::InMemory), killing);
    return 0;
  });
  ASSERT_TRUE(killed.killed);
  EXPECT_EQ(ReadFile("out.h"), before);

  // An exception unwinding through the run (out of memory) takes the new file away.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename() != "a.c" && entry.path().filename() != "out.h") std::filesystem::remove(entry.path());
  }   // what the kill could not take away
  StoppingReporter throwing(StoppingReporter::Stop::Throw);
  EXPECT_THROW(RunGeneration(Request({"a.c", "missing.c"}, PassMode::TemporaryFile), throwing), std::bad_alloc);
  EXPECT_EQ(ReadFile("out.h"), before);
  EXPECT_EQ(scratch.Files(), (Lines{"a.c", "out.h"}));

  // A run to its end replaces the file; another name of the old file keeps the old bytes.
  ASSERT_EQ(link("out.h", "other.h"), 0);
  RecordingReporter reporter;
  EXPECT_TRUE(RunGeneration(Request({"a.c"}, PassMode::TemporaryFile), reporter).outputWritten);
  EXPECT_EQ(ReadFile("out.h"), "\r\n/* Prototypes for a.c */\r\n\r\nint f(void);\r\n\r\n");
  EXPECT_EQ(ReadFile("other.h"), before);
  EXPECT_EQ(scratch.Files(), (Lines{"a.c", "other.h", "out.h"}));
}

// A fatal error ends the program without unwinding: the run takes its new file away first.
TEST(RunGeneration, takes_its_new_output_away_before_a_fatal_error) {
  ScratchDirectory scratch;
  WriteFile("out.h", "old\r\n");
  WriteFile("a.c", "int f(void)\n{\n}\n");
  TemporaryFileNames names;
  HeldFiles held;
  if (!held.HoldEveryTemporaryName()) GTEST_SKIP() << "too few file descriptors to hold every name";
  struct FilesAtFatalError : RecordingReporter {
    std::size_t files = 0;
    [[noreturn]] void FatalError(const std::string& message) override {
      files = static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()));
      RecordingReporter::FatalError(message);
    }
  } reporter;
  RunRequest request = Request({"a.c"}, PassMode::TemporaryFile);
  request.temporaryNames = &names;
  EXPECT_THROW(RunGeneration(request, reporter), testing::FatalRunError);
  EXPECT_EQ(reporter.files, 1002u);   // the output, the source and the 1000 taken names
  EXPECT_EQ(ReadFile("out.h"), "old\r\n");
}

// A full disk (here: the limit on a file's size) fails the new file, not the old one.
TEST(RunGeneration, a_full_disk_leaves_the_old_output_whole_and_is_reported) {
  ScratchDirectory scratch;
  WriteFile("out.h", "old\r\n");
  std::string source;
  for (int i = 0; i < 200; ++i) source += "int function_number_" + std::to_string(i) + "(void)\n{\n}\n";
  WriteFile("a.c", source);
  const vandrel::testing::ChildEnd end = vandrel::testing::RunInChildProcess([] {
    if (!vandrel::testing::LimitFileSize(1024)) return 10;
    RecordingReporter reporter;
    const bool written = RunGeneration(Request({"a.c"}, PassMode::InMemory), reporter).outputWritten;
    const bool reported = !reporter.calls.empty() && reporter.calls.back() == "OutputError Unable to write to file out.h";
    return !written && reported ? 0 : 1;
  });
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(ReadFile("out.h"), "old\r\n");
  EXPECT_EQ(scratch.Files(), (Lines{"a.c", "out.h"}));
}

int RunInChild(bool newFiles, const std::function<int()>& body) {
  return vandrel::testing::RunInChildWhereNewFiles(newFiles, body);
}

// Where the directory takes no new file, a writable output is rewritten in place once the
// whole text is known, its new length reserved first: a full disk leaves it whole.
TEST(RunGeneration, rewrites_a_writable_output_in_place_where_its_directory_takes_no_new_file) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\n");
  WriteFile("out.h", "an old output, longer than the new one\r\n");
  chmod("out.h", 0666);
  struct stat before {};
  ASSERT_EQ(stat("out.h", &before), 0);
  const int written = RunInChild(false, [] {
    RecordingReporter reporter;
    return RunGeneration(Request({"a.c"}, PassMode::InMemory), reporter).outputWritten && reporter.calls.size() == 2 ? 0 : 1;
  });
  if (written == 77) GTEST_SKIP() << "running as root, and unable to become nobody";
  EXPECT_EQ(written, 0);
  EXPECT_EQ(ReadFile("out.h"), "\r\n/* Prototypes for a.c */\r\n\r\nint f(void);\r\n\r\n");
  struct stat after {};
  ASSERT_EQ(stat("out.h", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(scratch.Files(), (Lines{"a.c", "out.h"}));

  std::string source;
  for (int i = 0; i < 200; ++i) source += "int function_number_" + std::to_string(i) + "(void)\n{\n}\n";
  WriteFile("a.c", source);
  const std::string old = ReadFile("out.h").value_or("");
  const int failed = RunInChild(false, [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    RecordingReporter reporter;
    const bool done = RunGeneration(Request({"a.c"}, PassMode::InMemory), reporter).outputWritten;
    return !done && reporter.calls.back() == "OutputError Unable to write to file out.h" ? 0 : 1;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ReadFile("out.h"), old);
}

// An existing output that may not be written is never replaced because its directory allows it.
TEST(RunGeneration, refuses_an_existing_output_it_may_not_write_before_reading_a_source) {
  ScratchDirectory scratch;
  WriteFile("out.h", "old\r\n");
  chmod("out.h", 0444);
  const int result = RunInChild(true, [] {
    RecordingReporter reporter;
    const bool written = RunGeneration(Request({"missing.c"}, PassMode::TemporaryFile), reporter).outputWritten;
    return !written && reporter.calls == Lines{"OutputError Unable to write to file out.h"} ? 0 : 1;
  });
  if (result == 77) GTEST_SKIP() << "running as root, and unable to become nobody";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile("out.h"), "old\r\n");
  EXPECT_EQ(scratch.Files(), Lines{"out.h"});
}

// A run that could read not one of its sources leaves the output as it was (a missing one is
// not made), in a directory that takes new files and in one that does not; one source read is
// enough to write it.
TEST(RunGeneration, leaves_the_output_alone_when_no_source_could_be_read) {
  ScratchDirectory scratch;
  const std::string good = "\r\n/* Prototypes for a.c */\r\n\r\nint f(void);\r\n\r\n";
  ASSERT_EQ(::mkdir("dir.c", 0755), 0);
  for (bool newFiles : {true, false}) {
    for (PassMode mode : {PassMode::TemporaryFile, PassMode::InMemory}) {
      WriteFile("out.h", good);
      chmod("out.h", 0666);
      const int result = RunInChild(newFiles, [mode, newFiles] {
        RecordingReporter reporter;
        const RunResult run = RunGeneration(Request({"missing.c", "dir.c"}, mode), reporter);
        // Through the temporary file, as designed, pass 2 says too that it found none; without
        // one, as in memory, the source's message is all.
        const Lines errors = reporter.FileErrors();
        const bool reported = newFiles && mode == PassMode::TemporaryFile
                                  ? errors.size() == 4 && errors[2] == "Unable to open dir.c\n"
                                  : errors == Lines{"Unable to open missing.c\n", "Unable to open dir.c\n"};
        return !run.outputWritten && !run.everySourceRead && reported ? 0 : 1;
      });
      if (result == 77) GTEST_SKIP() << "running as root, and unable to become nobody";
      EXPECT_EQ(result, 0) << newFiles;
      EXPECT_EQ(ReadFile("out.h"), good) << newFiles;
      EXPECT_EQ(scratch.Files(), (Lines{"dir.c", "out.h"})) << newFiles;
    }
  }
  std::filesystem::remove("out.h");
  RecordingReporter reporter;
  EXPECT_FALSE(RunGeneration(Request({"missing.c"}, PassMode::TemporaryFile), reporter).outputWritten);
  EXPECT_EQ(scratch.Files(), Lines{"dir.c"});
}

// A directory the user may not write: the dialog's run scans in memory and writes the output
// (rewritten in place), with one message for the one missing source.
TEST(RunGeneration, writes_the_output_through_the_in_memory_passes_where_no_temporary_file_can_be_made) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\n");
  WriteFile("out.h", "old\r\n");
  chmod("out.h", 0666);
  const int result = RunInChild(false, [] {
    RecordingReporter reporter;
    const RunResult run = RunGeneration(Request({"a.c", "missing.c", "a.c"}, PassMode::TemporaryFile), reporter);
    return run.outputWritten && reporter.FileErrors() == Lines{"Unable to open missing.c\n"} ? 0 : 1;
  });
  if (result == 77) GTEST_SKIP() << "running as root, and unable to become nobody";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile("out.h"), "\r\n/* Prototypes for a.c */\r\n\r\nint f(void);\r\nint f(void);\r\n\r\n");
  EXPECT_EQ(scratch.Files(), (Lines{"a.c", "out.h"}));
}

// A progress that records what it is told and asks to stop after stopAfter sources.
class RecordingProgress : public RunProgress {
 public:
  explicit RecordingProgress(std::size_t stopAfter = 0) : stopAfter_(stopAfter) {}
  bool SourcesDone(std::size_t done, std::size_t total) override {
    calls.push_back(std::to_string(done) + " of " + std::to_string(total));
    return done != stopAfter_;
  }
  Lines calls;

 private:
  std::size_t stopAfter_;
};

// The progress is told after each source; asked to stop, the run leaves the output as it was
// and no temporary file behind, in either pass mode and on any number of threads.
TEST(RunGeneration, tells_its_progress_and_stops_when_asked) {
  ScratchDirectory scratch;
  WriteFile("a.c", "int f(void)\n{\n}\nint g(void)\n{\n}\n");
  WriteFile("b.c", "int h(void)\n{\n}\n");
  const Lines files = {"a.c", "b.c", "missing.c", "a.c"};
  for (PassMode mode : {PassMode::TemporaryFile, PassMode::InMemory}) {
    RunRequest request = Request(files, mode);
    RecordingProgress watching;
    request.progress = &watching;
    RecordingReporter reporter;
    const RunResult whole = RunGeneration(request, reporter);
    EXPECT_TRUE(whole.outputWritten);
    EXPECT_FALSE(whole.stopped);
    EXPECT_EQ(whole.prototypes, 5u);
    EXPECT_EQ(watching.calls, (Lines{"1 of 4", "2 of 4", "3 of 4", "4 of 4"}));
    WriteFile("out.h", "old\r\n");
    RecordingProgress stopping(2);
    request.progress = &stopping;
    RecordingReporter stopped;
    const RunResult result = RunGeneration(request, stopped);
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.outputWritten);
    EXPECT_EQ(stopped.FileErrors(), Lines{});   // the missing file was not reached
    EXPECT_EQ(stopping.calls, (Lines{"1 of 4", "2 of 4"}));
    EXPECT_EQ(ReadFile("out.h"), "old\r\n");
    EXPECT_EQ(scratch.Files(), (Lines{"a.c", "b.c", "out.h"}));
    std::filesystem::remove("out.h");
  }
}

TEST(FormatPrototypeFile, writes_a_header_whenever_the_module_changes) {
  std::vector<PrototypeRecord> records = {
      {"c:\\src\\main.c", "int a(void);", 4}, {"c:\\src\\main.c", "int b(void);", 4},
      {"c:\\src\\util.c", "int c(void);", 4}, {"c:\\src\\main.c", "int d(void);", 4}};
  EXPECT_EQ(FormatPrototypeFile(records, false, dos::PathStyle::Dos),
            "\n/* Prototypes for main.c */\n\nint a(void);\nint b(void);\n"
            "\n/* Prototypes for util.c */\n\nint c(void);\n"
            "\n/* Prototypes for main.c */\n\nint d(void);\n\n");
  EXPECT_EQ(FormatPrototypeFile({}, false, dos::PathStyle::Posix), "\n");
}

TEST(FormatPrototypeFile, pads_names_to_the_column_and_writes_the_dos_bytes_when_asked) {
  std::vector<PrototypeRecord> records = {{"a\nb.c", "int a(void);", 4}, {"a\nb.c", "char *bb(int);", 6}};
  std::vector<PrototypeRecord> aligned = records;
  AlignNames(aligned);
  const std::string lf = FormatPrototypeFile(aligned, true, dos::PathStyle::Posix);
  EXPECT_EQ(lf, "\n/* Prototypes for a\nb.c */\n\nint   a(void);\nchar *bb(int);\n\n");
  EXPECT_EQ(FormatPrototypeFile(records, true, dos::PathStyle::Posix, {LineEnds::Lf, AlignedNameColumn(records)}), lf);
  // Every LF as CR LF, the one in the module path too: what the DOS writer makes of lf.
  EXPECT_EQ(FormatPrototypeFile(records, true, dos::PathStyle::Posix, {LineEnds::CrLf, 6}),
            "\r\n/* Prototypes for a\r\nb.c */\r\n\r\nint   a(void);\r\nchar *bb(int);\r\n\r\n");
}

TEST(ModuleHeader, names_the_file_by_the_path_split_of_the_style_or_the_whole_path) {
  struct Case {
    const char* module;
    bool fullPath;
    dos::PathStyle style;
    const char* header;
  } cases[] = {
      {"c:\\src\\main.c", true, dos::PathStyle::Dos, "\n/* Prototypes for c:\\src\\main.c */\n\n"},
      {"c:\\src\\main.c", false, dos::PathStyle::Dos, "\n/* Prototypes for main.c */\n\n"},
      {"c:\\src\\longername.cpp", false, dos::PathStyle::Dos, "\n/* Prototypes for longerna.cpp */\n\n"},
      {"src/prototypes.inc.c", false, dos::PathStyle::Posix, "\n/* Prototypes for prototypes.inc.c */\n\n"},
      {"/src/noext", false, dos::PathStyle::Posix, "\n/* Prototypes for noext */\n\n"},
      {"sub\\a.c", false, dos::PathStyle::Posix, "\n/* Prototypes for sub\\a.c */\n\n"},   // \ is a name byte
      // What a header shows never ends the comment, and keeps its own LF.
      {"src*/a*/b.c", true, dos::PathStyle::Posix, "\n/* Prototypes for src*\\/a*\\/b.c */\n\n"},
      {"**//x*", true, dos::PathStyle::Posix, "\n/* Prototypes for **\\//x* */\n\n"},
      {"/d*/x*.c", false, dos::PathStyle::Posix, "\n/* Prototypes for x*.c */\n\n"},
      {"a\nb/c\nd.c", true, dos::PathStyle::Posix, "\n/* Prototypes for a\nb/c\nd.c */\n\n"},
      {"a\nb/c\nd.c", false, dos::PathStyle::Posix, "\n/* Prototypes for c\nd.c */\n\n"},
      // The split of the style: blanks in front skipped, a last component of dots is no file.
      {"  c:\\src\\name.c1234", false, dos::PathStyle::Dos, "\n/* Prototypes for name.c12 */\n\n"},
      {"c:\\src\\..", false, dos::PathStyle::Dos, "\n/* Prototypes for  */\n\n"},
      {"src/..", false, dos::PathStyle::Posix, "\n/* Prototypes for  */\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModuleHeader(c.module, c.fullPath, c.style), c.header) << c.module;
    // As a run's output holds it, with either line ends, written where its size said.
    for (LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
      const HeaderStyle style{c.fullPath, c.style, lineEnds};
      std::string expected;
      for (char byte : std::string_view(c.header)) expected += lineEnds == LineEnds::CrLf && byte == '\n' ? "\r\n" : std::string(1, byte);
      std::string written(ModuleHeaderSize(c.module, style) + 1, '#');
      EXPECT_EQ(WriteModuleHeader(written.data(), c.module, style), written.data() + written.size() - 1) << c.module;
      EXPECT_EQ(written, expected + "#") << c.module;
    }
  }
}

}  // namespace
}  // namespace vandrel::engine
