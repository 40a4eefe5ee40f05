// vandrel-bench-split-floor DIR [ROUNDS]: the floor of an up-to-date --split run beside one
// output over the same files: the system calls that each output needs and one output does not,
// alone in a loop. For every file in DIR (the outputs of a --split run), relative to one
// descriptor of DIR as the run makes them: fstatat (the look), openat, one read of its size and
// a byte more, close; and faccessat (whether it may be written) for a file that is not the
// user's own, readable and writable, as the run asks it. Prints min and median in ms.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vandrel-bench-split-floor DIR [ROUNDS]\n");
    return 2;
  }
  const char* directory = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  std::vector<std::string> names;
  DIR* listing = opendir(directory);
  if (listing == nullptr) {
    std::perror(directory);
    return 1;
  }
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  std::vector<char> buffer;
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const int descriptor = open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : names) {
      struct stat info {};
      if (fstatat(descriptor, name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
      const bool own = info.st_uid == getuid() && (info.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
      if (!own) faccessat(descriptor, name.c_str(), W_OK, 0);
      const int file = openat(descriptor, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (file < 0) continue;
      buffer.resize(static_cast<std::size_t>(info.st_size) + 1);
      if (read(file, buffer.data(), buffer.size()) < 0) std::perror(name.c_str());
      close(file);
    }
    close(descriptor);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%zu files, %d rounds: min %.2f ms, median %.2f ms\n", names.size(), rounds, times.front(),
              times[times.size() / 2]);
  return 0;
}
