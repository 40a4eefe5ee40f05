// vandrel-bench: the whole generation run over a large C input in both pass modes, each next to
// its floor (the file work that the mode cannot avoid), reported as MB/s and as ratios.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_input.h"
#include "engine/generation.h"
#include "engine/temporary_file.h"
#include "engine/work_areas.h"
#include "platform/dos/whole_file.h"

namespace vandrel::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGeneratedBytes = 32'000'000;  // about the size of the real corpus
constexpr int kGeneratedFiles = 1300;

struct BenchOptions {
  int repeats = 5;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  std::string floor;   // --floor read|copy: that floor once, as a whole process, then exit
  std::vector<std::string> paths;
};

// Counts what the engine reports; a benchmark shows no messages.
class CountingReporter : public engine::RunReporter {
 public:
  bool ConfirmOverwrite(const std::string&) override { return true; }
  void OutputError(const std::string&) override { ++errors; }
  void FileError(const std::string&) override { ++errors; }
  [[noreturn]] void FatalError(const std::string& message) override {
    std::fprintf(stderr, "vandrel-bench: %s\n", message.c_str());
    std::exit(1);
  }
  void BusyChanged(bool) override {}
  std::atomic<int> errors = 0;
};

double SecondsOfBest(int repeats, const std::function<void()>& work) {
  double best = 1e100;
  for (int i = 0; i < repeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// Floor of the in-memory mode: every file read once, on this many threads, by the very reads
// of the mode (the same system calls: open, relative to the directory of the file before it
// where that is the same, fstat, one read, and closes in runs), and nothing more.
void ReadFloor(const BenchInput& input, unsigned jobs) {
  std::atomic<std::size_t> next = 0;
  auto worker = [&] {
    dos::WholeFileBuffer buffer;
    for (std::size_t i; (i = next++) < input.files.size();) buffer.Read(input.files[i].c_str());
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(worker);
  worker();
  for (std::thread& thread : threads) thread.join();
}

// Floor of the temporary-file mode, on one thread: each file's bytes copied to a temporary
// file in the current directory, read back and deleted, by the very calls of the mode (the
// source read whole; the file created new under the mode's name, written in one write, read
// back in one read, closed, and removed once its name is checked), and nothing more.
void TemporaryFileFloor(const BenchInput& input) {
  dos::WholeFileBuffer source;
  dos::WholeFileBuffer back;
  engine::TemporaryFileNames names;
  std::vector<char> buffer(engine::kFileBufferSize);
  const std::size_t piece = 8 << 20;   // the largest the mode's copy loop writes at once
  for (const std::string& path : input.files) {
    if (source.Read(path.c_str()) != dos::OpenStatus::Opened) continue;
    dos::TextWriter temporary;
    std::string name;
    engine::CreatedFile created;
    if (names.Create(temporary, buffer.data(), name, created) != engine::TemporaryCreation::Created) {
      throw std::runtime_error("cannot create a temporary file");
    }
    for (std::size_t at = 0; at < source.Size(); at += piece) {
      temporary.WriteThrough(source.Data() + at, std::min(piece, source.Size() - at));
    }
    const std::size_t written = temporary.Written();
    const int descriptor = temporary.Release();
    if (descriptor < 0) throw std::runtime_error("cannot write " + name);
    back.ReadDescriptor(descriptor, written);
    ::close(descriptor);
    engine::RemoveCreatedFile(created);
  }
}

void EngineRun(const BenchInput& input, engine::PassMode mode, unsigned jobs) {
  engine::RunRequest request;
  request.outputPath = "bench-proto.h";
  request.sources = input.files;
  request.passMode = mode;
  request.jobs = jobs;
  request.askBeforeOverwrite = false;
  CountingReporter reporter;
  engine::RunResult result = engine::RunGeneration(request, reporter);
  if (!result.outputWritten || reporter.errors > 0) {
    throw std::runtime_error("the run failed: " + std::to_string(reporter.errors) + " messages");
  }
}

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void PrintRow(const char* what, double seconds, std::uint64_t bytes, double floorSeconds) {
  std::printf("  %-40s %8.3f s %9.1f MB/s", what, seconds, static_cast<double>(bytes) / 1e6 / seconds);
  if (floorSeconds > 0) std::printf("   %5.2fx its floor", seconds / floorSeconds);
  std::printf("   (peak RSS %ld KB)\n", PeakResidentKilobytes());
}

void Measure(const BenchInput& input, const BenchOptions& options) {
  std::printf("input: %zu files, %.1f MB; best of %d runs\n", input.files.size(),
              static_cast<double>(input.bytes) / 1e6, options.repeats);
  int r = options.repeats;
  std::uint64_t bytes = input.bytes;
  std::string jobsLabel = std::to_string(options.jobs) + " threads";

  double read1 = SecondsOfBest(r, [&] { ReadFloor(input, 1); });
  double readN = SecondsOfBest(r, [&] { ReadFloor(input, options.jobs); });
  double copy = SecondsOfBest(r, [&] { TemporaryFileFloor(input); });
  PrintRow("floor: read the files, 1 thread", read1, bytes, 0);
  PrintRow(("floor: read the files, " + jobsLabel).c_str(), readN, bytes, 0);
  PrintRow("floor: copy via a temporary file", copy, bytes, 0);

  double memory1 = SecondsOfBest(r, [&] { EngineRun(input, engine::PassMode::InMemory, 1); });
  PrintRow("in-memory mode, 1 thread", memory1, bytes, read1);
  double memoryN = SecondsOfBest(r, [&] { EngineRun(input, engine::PassMode::InMemory, options.jobs); });
  PrintRow(("in-memory mode, " + jobsLabel).c_str(), memoryN, bytes, readN);
  double temporary = SecondsOfBest(r, [&] { EngineRun(input, engine::PassMode::TemporaryFile, 1); });
  PrintRow("temporary-file mode (dialog), 1 thread", temporary, bytes, copy);
  std::printf("ratios: temporary-file mode / its floor %.2f; in-memory %s / 1 thread %.2f\n",
              temporary / copy, jobsLabel.c_str(), memoryN / memory1);
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: vandrel-bench [-r RUNS] [-j THREADS] [PATH | @LIST]...\n"
               "       vandrel-bench --floor read|copy [-j THREADS] PATH | @LIST...\n"
               "  PATH: a .c file or a directory of them; @LIST: a file naming one path a line.\n"
               "  Without a PATH, about 32 MB of generated C is measured.\n"
               "  --floor: only that floor, once, as a whole process (for timing it from outside):\n"
               "  read = every file read on THREADS threads; copy = every file copied through a\n"
               "  temporary file in the current directory and read back, on one thread.\n");
  std::exit(2);
}

BenchOptions ParseOptions(int argc, char** argv) {
  BenchOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--floor" && i + 1 < argc) {
      options.floor = argv[++i];
      if (options.floor != "read" && options.floor != "copy") Usage();
    } else if ((argument == "-r" || argument == "-j") && i + 1 < argc) {
      int value = std::atoi(argv[++i]);
      if (value < 1) Usage();
      if (argument == "-r") options.repeats = value;
      else options.jobs = static_cast<unsigned>(value);
    } else if (argument.starts_with("-")) {
      Usage();
    } else {
      options.paths.push_back(argument);
    }
  }
  return options;
}

// Runs in a scratch directory of its own: both modes and the floor put their files there.
fs::path EnterScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "vandrel-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  fs::current_path(pattern);
  return pattern;
}

std::vector<std::string> Absolute(const std::vector<std::string>& paths) {
  std::vector<std::string> result;
  for (const std::string& path : paths) {
    result.push_back(path.starts_with("@") ? "@" + fs::absolute(path.substr(1)).string()
                                           : fs::absolute(path).string());
  }
  return result;
}

// One floor as a process of its own: what a batch run cannot avoid, timed from outside.
int RunFloor(const BenchOptions& options) {
  try {
    // The paths alone: the sizes CollectInput takes would add a stat of every file, on one
    // thread, that no batch run makes.
    BenchInput input = CollectPaths(options.paths);
    if (options.floor == "read") ReadFloor(input, options.jobs);
    else TemporaryFileFloor(input);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vandrel-bench: %s\n", error.what());
    return 1;
  }
  return 0;
}

int Main(int argc, char** argv) {
  BenchOptions options = ParseOptions(argc, argv);
  if (!options.floor.empty()) return RunFloor(options);
  std::vector<std::string> paths = Absolute(options.paths);
  fs::path scratch = EnterScratchDirectory();
  try {
    BenchInput input;
    if (paths.empty()) {
      fs::create_directory(scratch / "input");
      input = GenerateInput(scratch / "input", kGeneratedBytes, kGeneratedFiles);
    } else {
      input = CollectInput(paths);
    }
    Measure(input, options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vandrel-bench: %s\n", error.what());
    fs::remove_all(scratch);
    return 1;
  }
  fs::current_path("/");
  fs::remove_all(scratch);
  return 0;
}

}  // namespace
}  // namespace vandrel::bench

int main(int argc, char** argv) { return vandrel::bench::Main(argc, argv); }
