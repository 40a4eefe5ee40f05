// Fuzzes the dependency file's writer: the input's NUL-separated pieces are paths, the first
// the rule's target, the others its prerequisites. The oracle is a model of how GNU make and
// ninja read the file (tests/support/dependency_readers.h). Besides the sanitizers' checks:
// - each path is written exactly when both readers read it back as itself, first or last
//   among the prerequisites: a refused path is one that one of them misreads (or one with
//   bytes refused wherever they stand, see RefusedWherever), and a written one is never
//   misread;
// - when every path may be written, the whole rule reads back in both: make gets the target
//   with every prerequisite in order and a rule of its own for each, ninja the target as its
//   output and each prerequisite once, in order, as an input.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/dependency_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dependency_readers.h"

namespace {

using vandrel::cli::DependencyRule;
using vandrel::cli::WhyDependencyFileCannotName;
using vandrel::fuzz::Fail;
using vandrel::fuzz::Quoted;
using vandrel::testing::ReadAsMake;
using vandrel::testing::ReadAsNinja;

constexpr std::size_t kMostPaths = 8;

// Whether both readers give target and prerequisites back from the rule written for them.
bool BothReadBack(const std::string& target, const std::vector<std::string>& prerequisites, std::string& how) {
  const std::string rule = DependencyRule(target, prerequisites);
  const vandrel::testing::MakeReading make = ReadAsMake(rule);
  bool makeReads = make.misread.empty() && make.rules.size() == prerequisites.size() + 1 &&
                   make.rules[0].targets == std::vector<std::string>{target} &&
                   make.rules[0].prerequisites == prerequisites;
  for (std::size_t i = 0; makeReads && i < prerequisites.size(); ++i) {
    makeReads = make.rules[i + 1].targets == std::vector<std::string>{prerequisites[i]} &&
                make.rules[i + 1].prerequisites.empty();
  }
  std::vector<std::string> inputs;
  for (const std::string& each : prerequisites) {
    if (std::find(inputs.begin(), inputs.end(), each) == inputs.end()) inputs.push_back(each);
  }
  const vandrel::testing::NinjaReading ninja = ReadAsNinja(rule);
  const bool ninjaReads = ninja.outputs == std::vector<std::string>{target} && ninja.inputs == inputs;
  how = "make " + (make.misread.empty() ? std::string(makeReads ? "reads it" : "splits it") : make.misread) +
        ", ninja " + (ninjaReads ? "reads it" : "misreads it") + ", rule " + Quoted(rule);
  return makeReads && ninjaReads;
}

// Bytes refused wherever they stand, also where both readers would happen to keep them: a
// control byte or a character that ends a name for ninja (kept behind a backslash), and a
// backslash in front of '$' (read back only at the end of a name). One plain rule for bytes
// that no source name needs.
bool RefusedWherever(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    if (std::string_view("\"'&<>^`").find(c) != std::string_view::npos) return true;
    if (c == '\\' && i + 1 < path.size() && path[i + 1] == '$') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> paths;
  while (paths.size() < kMostPaths) {
    const std::size_t end = std::min(input.find('\0'), input.size());
    paths.emplace_back(input.substr(0, end));
    if (end == input.size()) break;
    input.remove_prefix(end + 1);
  }
  bool allWritten = true;
  for (const std::string& path : paths) {
    const std::string why = WhyDependencyFileCannotName(path);
    if (why != WhyDependencyFileCannotName(path)) Fail("the reason for a path changes", path);
    std::string how;
    const bool read = BothReadBack("proto.h", {path, "other.c"}, how) && BothReadBack("proto.h", {"other.c", path}, how);
    if (why.empty() && !read) Fail("a path that is written is misread: " + how, path);
    if (!why.empty() && read && !RefusedWherever(path)) Fail("a path that both read back is refused (" + why + ")", path);
    allWritten = allWritten && why.empty();
  }
  if (allWritten) {
    std::string how;
    const std::vector<std::string> prerequisites(paths.begin() + 1, paths.end());
    if (!BothReadBack(paths[0], prerequisites, how)) Fail("a rule of written paths is misread: " + how);
  }
  return 0;
}
