// vandrel-bench-scale: how the cost of the batch command's inputs and of the settings file grows
// with their size, and how fairly savers share the settings file's lock.
//
//   vandrel-bench-scale growth [--rounds N] [--scale K]
//     For each input (@FILE arguments, a fileset read as -f reads it, a fileset saved), at
//     1x, 10x and 100x a base size (times K), the time and the peak memory of the operation,
//     each measured in a child process of its own; the sizes take turns, N rounds. Prints min
//     and median time, the largest peak, and the ratios from each size to the next.
//   vandrel-bench-scale lock [--writers N] [--saves N]
//     N writer processes save into one settings file at once; prints how long each save
//     waited for the lock (min, median, 99th percentile, max) and the ratio of max to median.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "filesets/fileset_store.h"
#include "filesets/profile.h"

namespace vandrel::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Measure {
  double milliseconds = 0;
  long peakKilobytes = 0;
};

// Runs one measurement in a new process of this program ("measure INPUT SIZE SCRATCH"), so that
// its peak resident memory is its own: the time of the operation alone, measured in it and
// written to standard output, and the peak of the whole process, as getrusage gives it.
Measure InChild(const std::string& input, std::size_t size, const std::string& scratch) {
  int channel[2];
  if (pipe(channel) != 0) std::exit(3);
  const pid_t child = fork();
  if (child < 0) std::exit(3);
  if (child == 0) {
    dup2(channel[1], STDOUT_FILENO);
    close(channel[0]);
    close(channel[1]);
    const std::string sizeText = std::to_string(size);
    execl("/proc/self/exe", "vandrel-bench-scale", "measure", input.c_str(), sizeText.c_str(), scratch.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(channel[1]);
  Measure measure;
  char text[64] = {};
  const ssize_t got = read(channel[0], text, sizeof text - 1);
  close(channel[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got <= 0) {
    std::fprintf(stderr, "the measurement of %s at %zu failed (status %d)\n", input.c_str(), size, status);
    std::exit(3);
  }
  measure.milliseconds = std::atof(text);
  measure.peakKilobytes = usage.ru_maxrss;
  return measure;
}

std::string FileName(std::size_t i) { return "src/module" + std::to_string(i) + ".c"; }

filesets::FilesetRecord RecordOf(std::size_t files) {
  filesets::FilesetRecord record;
  record.name = "Big";
  record.output = "proto.h";
  for (std::size_t i = 0; i < files; ++i) record.files.push_back(FileName(i));
  return record;
}

// A settings file holding a few small filesets and one of the given size, as a save wrote it.
void WriteSettings(const std::string& path, std::size_t files) {
  fs::remove(path);
  for (int i = 0; i < 5; ++i) {
    filesets::FilesetRecord small = RecordOf(3);
    small.name = "Small" + std::to_string(i);
    filesets::SaveFilesetRecord(path, small);
  }
  if (files > 0) filesets::SaveFilesetRecord(path, RecordOf(files));
}

struct Input {
  const char* name;
  const char* key;     // its name on the command line of "measure"
  std::size_t base;
};

constexpr Input kInputs[] = {
    {"@FILE arguments", "arguments", 1000},
    {"fileset read (-f)", "read", 1000},
    {"fileset saved", "save", 300},
};

std::string SettingsPath(const std::string& scratch, const std::string& key, std::size_t n) {
  return scratch + "/" + key + std::to_string(n) + ".INI";
}

// In a child process of its own: the measuring process stays small, since a child's peak
// resident memory counts what it was given at its fork.
void Prepare(const std::string& key, std::size_t n, const std::string& scratch) {
  if (key == "arguments") return;
  const pid_t child = fork();
  if (child == 0) {
    WriteSettings(SettingsPath(scratch, key, n), n);
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(3);
}

// The operation measured, in the process "measure" runs.
bool Run(const std::string& key, std::size_t n, const std::string& scratch) {
  if (key == "arguments") {
    // n operands "@listI", each a file of one line naming a source.
    std::vector<std::string> arguments{"--sort=name", "-o", "proto.h"};
    for (std::size_t i = 0; i < n; ++i) arguments.push_back("@list" + std::to_string(i));
    auto reader = [](const std::string& path) { return cli::ArgumentFileContents{"src/" + path.substr(4) + ".c\n", {}}; };
    const cli::ParsedArguments parsed = cli::ParseBatchArguments(arguments, reader);
    return parsed.options && parsed.options->files.size() == n;
  }
  const std::string path = SettingsPath(scratch, key, n);
  if (key == "read") {
    const auto profile = filesets::ProfileTransaction::ForReading(path);
    const auto found = filesets::FindFileset(profile, "big");
    return found && found->files.size() == n;
  }
  filesets::FilesetRecord record = RecordOf(n);
  record.sort = filesets::SortOrder::ByName;   // a change: the file is written
  return filesets::SaveFilesetRecord(path, record).status == filesets::SaveStatus::Saved;
}

int Measured(const std::string& key, std::size_t n, const std::string& scratch) {
  const Clock::time_point start = Clock::now();
  const bool ok = Run(key, n, scratch);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%.4f\n", ms);
  return ok ? 0 : 5;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Growth(int rounds, std::size_t scale, const std::string& scratch) {
  const std::size_t factors[] = {1, 10, 100};
  std::printf("%-20s %8s %10s %10s %10s   %s\n", "input", "size", "min ms", "median ms", "peak KB",
              "ratio to the size before: min, median, peak");
  for (const Input& input : kInputs) {
    for (std::size_t factor : factors) Prepare(input.key, input.base * scale * factor, scratch);
    std::vector<std::vector<double>> times(std::size(factors));
    std::vector<long> peaks(std::size(factors), 0);
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t k = 0; k < std::size(factors); ++k) {
        const Measure measure = InChild(input.key, input.base * scale * factors[k], scratch);
        times[k].push_back(measure.milliseconds);
        peaks[k] = std::max(peaks[k], measure.peakKilobytes);
      }
    }
    for (std::size_t k = 0; k < std::size(factors); ++k) {
      const double low = *std::min_element(times[k].begin(), times[k].end());
      std::printf("%-20s %8zu %10.2f %10.2f %10ld", input.name, input.base * scale * factors[k], low, Median(times[k]),
                  peaks[k]);
      if (k > 0) {
        const double lowBefore = *std::min_element(times[k - 1].begin(), times[k - 1].end());
        std::printf("   %.1f, %.1f, %.1f", low / lowBefore, Median(times[k]) / Median(times[k - 1]),
                    static_cast<double>(peaks[k]) / static_cast<double>(peaks[k - 1]));
      }
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  return 0;
}

int Lock(int writers, int saves, const std::string& scratch) {
  const std::string settings = scratch + "/vandrel.INI";
  WriteSettings(settings, 50);
  std::vector<std::string> waitFiles;
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    waitFiles.push_back(scratch + "/waits" + std::to_string(w));
    const pid_t child = fork();
    if (child < 0) return 3;
    if (child == 0) {
      std::vector<double> waits;
      for (int i = 0; i < saves; ++i) {
        const Clock::time_point start = Clock::now();
        filesets::ProfileTransaction profile(settings);   // waits for the lock, then reads
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!profile.readable()) _exit(6);
        const std::string section = "Writer" + std::to_string(w);
        profile.Write(section, "Count", std::to_string(i));
        profile.Write(section, "File " + std::to_string(i % 20 + 1), "src/x" + std::to_string(i) + ".c");
        if (!profile.Commit()) _exit(7);
      }
      FILE* out = std::fopen(waitFiles.back().c_str(), "w");
      if (out == nullptr) _exit(8);
      for (double wait : waits) std::fprintf(out, "%.6f\n", wait);
      _exit(std::fclose(out) == 0 ? 0 : 8);
    }
    children.push_back(child);
  }
  bool failed = false;
  for (pid_t child : children) {
    int status = 0;
    failed = waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || failed;
  }
  if (failed) {
    std::fprintf(stderr, "a writer failed\n");
    return 3;
  }
  std::vector<double> waits;
  for (const std::string& file : waitFiles) {
    FILE* in = std::fopen(file.c_str(), "r");
    for (double wait; in != nullptr && std::fscanf(in, "%lf", &wait) == 1;) waits.push_back(wait);
    if (in != nullptr) std::fclose(in);
  }
  std::sort(waits.begin(), waits.end());
  const double median = Median(waits);
  std::printf("%d writers x %d saves: %zu waits for the lock, ms: min %.3f, median %.3f, p99 %.3f, max %.3f; max / median %.1f\n",
              writers, saves, waits.size(), waits.front(), median, waits[waits.size() * 99 / 100], waits.back(),
              waits.back() / median);
  return 0;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: vandrel-bench-scale growth [--rounds N] [--scale K]\n"
               "       vandrel-bench-scale lock [--writers N] [--saves N]\n");
  std::exit(2);
}

int Main(int argc, char** argv) {
  if (argc < 2) Usage();
  const std::string mode = argv[1];
  if (mode == "measure" && argc == 5) return Measured(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4]);
  int rounds = 5, writers = 8, saves = 200;
  std::size_t scale = 1;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (i + 1 >= argc) Usage();
    const int value = std::atoi(argv[++i]);
    if (value < 1) Usage();
    if (argument == "--rounds") rounds = value;
    else if (argument == "--scale") scale = static_cast<std::size_t>(value);
    else if (argument == "--writers") writers = value;
    else if (argument == "--saves") saves = value;
    else Usage();
  }
  char pattern[] = "/tmp/vandrel-bench-scale-XXXXXX";
  const char* scratch = mkdtemp(pattern);
  if (scratch == nullptr) return 3;
  int result = 2;
  if (mode == "growth") result = Growth(rounds, scale, scratch);
  else if (mode == "lock") result = Lock(writers, saves, scratch);
  else Usage();
  fs::remove_all(scratch);
  return result;
}

}  // namespace
}  // namespace vandrel::bench

int main(int argc, char** argv) { return vandrel::bench::Main(argc, argv); }
