// Finds the benchmark's C files, or writes a generated set: a fixed mix of the constructs the
// engine follows, so that its speed on it resembles its speed on real code.
#include "bench/bench_input.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace vandrel::bench {
namespace {

namespace fs = std::filesystem;

// The match is exact, so "a.C" and "a.h" are left out. It filters directory contents only; a file
// named directly or in a list is taken whatever its extension.
bool IsCFile(const fs::path& path) { return path.extension() == ".c"; }

// The size is taken at once, so a path that does not exist throws here and not later in a
// measurement.
void AddFile(BenchInput& input, const fs::path& path) {
  input.files.push_back(path.string());
  input.bytes += fs::file_size(path);
}

void AddDirectory(BenchInput& input, const fs::path& directory) {
  std::vector<fs::path> found;
  // The iterator does not follow links to directories by default, while is_regular_file does
  // follow a link to a file, so a linked .c file counts.
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file() && IsCFile(entry.path())) found.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting gives the same file order on each run over
  // the same tree.
  std::sort(found.begin(), found.end());
  for (const fs::path& path : found) AddFile(input, path);
}

void AddList(BenchInput& input, const fs::path& list) {
  std::ifstream in(list);
  if (!in) throw std::runtime_error("cannot read the list " + list.string());
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    fs::path path = line;
    // With the list "sets/all.txt", the line "src/a.c" becomes "sets/src/a.c".
    AddFile(input, path.is_absolute() ? path : list.parent_path() / path);
  }
}

// A tiny deterministic generator: the same input on every machine.
class Lcg {
 public:
  unsigned Next(unsigned bound) {
    // The multiplication wraps modulo 2^64, which is well defined for unsigned arithmetic and part
    // of the generator.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so the upper 31 are used. The
    // bound must not be 0.
    return static_cast<unsigned>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_ = 42;
};

std::string Identifier(Lcg& random, const char* stem) {
  return std::string(stem) + "_" + std::to_string(random.Next(100000));
}

// One block of code: a comment, a struct, a definition with a body of some length.
std::string CodeBlock(Lcg& random) {
  static const char* const kTypes[] = {"int", "static void", "unsigned long", "struct node *",
                                       "const char *", "static inline int", "double"};
  std::string name = Identifier(random, "do");
  // The brace and the parenthesis have no partner: a scanner that counted them inside comments
  // would lose its place in the code that follows.
  std::string text = "/*\n * " + name + ": a comment with a { brace and a ) paren,\n"
                     " * spread over several lines.\n */\n";
  if (random.Next(4) == 0) text += "#ifdef CONFIG_" + Identifier(random, "X") + "\n#define LIMIT 16\n#endif\n";
  if (random.Next(3) == 0) text += "struct " + Identifier(random, "s") + " {\n\tint a;\n\tchar *b;\n};\n\n";
  // The 7 is the length of kTypes and must change with it.
  text += std::string(kTypes[random.Next(7)]) + "\n" + name + "(struct node *head, int count,\n"
          "\t\tconst char *label)\n{\n";
  // Between 5 and 44 statements, some of them three lines long.
  unsigned lines = 5 + random.Next(40);
  for (unsigned i = 0; i < lines; ++i) {
    switch (random.Next(5)) {
      case 0: text += "\tif (count > " + std::to_string(i) + ") {\n\t\tcount--;\n\t}\n"; break;
      case 1: text += "\tprintf(\"%s: {%d}\\n\", label, count);\t// a line comment\n"; break;
      case 2: text += "\thead = head->next; /* step */\n"; break;
      // The brace in the character literal is unmatched too, so literals have to be skipped as
      // well as comments.
      case 3: text += "\tswitch (label[0]) { case '{': return 1; default: break; }\n"; break;
      default: text += "\tcount += " + Identifier(random, "helper") + "(head, count);\n"; break;
    }
  }
  return text + "\treturn count;\n}\n\n";
}

}  // namespace

BenchInput CollectInput(const std::vector<std::string>& arguments) {
  BenchInput input;
  for (const std::string& argument : arguments) {
    // The "@" is tested first, so a file whose own name starts with "@" has to be given as
    // "./@name".
    if (argument.starts_with("@")) {
      AddList(input, argument.substr(1));
    } else if (fs::is_directory(argument)) {
      AddDirectory(input, argument);
    } else if (fs::is_regular_file(argument)) {
      AddFile(input, argument);
    } else {
      throw std::runtime_error("no such file or directory: " + argument);
    }
  }
  return input;
}

BenchInput CollectPaths(const std::vector<std::string>& arguments) {
  BenchInput input;
  for (const std::string& argument : arguments) {
    if (!argument.starts_with("@")) {
      BenchInput one = CollectInput({argument});
      // Only the paths are taken over; one.bytes is dropped, which keeps bytes at 0.
      input.files.insert(input.files.end(), one.files.begin(), one.files.end());
      continue;
    }
    const fs::path list = argument.substr(1);
    std::ifstream in(list);
    if (!in) throw std::runtime_error("cannot read the list " + list.string());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      const fs::path path = line;
      // A listed path is not checked here, so one that names nothing still ends up in the result.
      input.files.push_back((path.is_absolute() ? path : list.parent_path() / path).string());
    }
  }
  return input;
}

BenchInput GenerateInput(const fs::path& directory, std::uint64_t totalBytes, int fileCount) {
  Lcg random;
  BenchInput input;
  // 32,000,000 bytes over 1300 files gives 24,615 each. The max only prevents a division by zero:
  // with a count of 0 the loop writes nothing and the result is empty.
  std::uint64_t perFile = totalBytes / static_cast<std::uint64_t>(std::max(1, fileCount));
  for (int i = 0; i < fileCount; ++i) {
    fs::path path = directory / ("generated" + std::to_string(i) + ".c");
    std::string text = "#include <stdio.h>\n#include \"node.h\"\n\n";
    while (text.size() < perFile) text += CodeBlock(random);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before AddFile asks for its size. Binary mode keeps each LF as one byte.
    std::ofstream(path, std::ios::binary) << text;
    AddFile(input, path);
  }
  return input;
}

}  // namespace vandrel::bench
