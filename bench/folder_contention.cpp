// The directory work of a batch converted into one folder, without the
// conversion: each "package" looks its nine output names up, writes nine
// unnamed files and links them in, between a lock file made and removed in
// the same folder, as the writer does today. Threads share one folder or have
// one each, and variants leave out the per-package lock file or the second
// lookup of each name, to show what the folder's lock costs the workers and
// what each change would save.
// Usage: folder_contention DIR [PACKAGES] [THREADS...]   (Linux)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sizes of the nine outputs of the 200KB benchmark package.
constexpr std::size_t kOutputBytes[] = {112640, 51216, 4138, 766, 616, 20184, 1560, 576, 192};
constexpr const char* kExtensions[] = {"con", "dat", "yar", "set", "prm", "dst", "ppp", "stp", "spd"};

struct Variant {
  const char* name;
  bool lockPerPackage;  // a lock file made and removed for each package, else one per thread
  int lookups;          // lookups of each name before its file is made
  bool ownFolder;       // each thread its own folder
};

void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

int MakeLock(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) Fail("lock");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) Fail("flock");
  if (::write(fd, "changetocon-run\n", 16) != 16) Fail("lock write");
  return fd;
}

void Package(int folder, const Variant& variant, int thread, int index, const std::vector<char>& bytes) {
  const std::string lockName = ".bench-" + std::to_string(thread) + "-" + std::to_string(index) + ".lock";
  const int lock = variant.lockPerPackage ? MakeLock(folder, lockName) : -1;
  int files[9];
  const std::string base = "t" + std::to_string(thread) + "-p" + std::to_string(index) + ".";
  struct stat status {};
  for (int i = 0; i < 9; ++i) {
    const std::string name = base + kExtensions[i];
    for (int k = 0; k < variant.lookups; ++k)
      if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) Fail("exists");
    files[i] = ::openat(folder, ".", O_WRONLY | O_CLOEXEC | O_TMPFILE, 0666);
    if (files[i] < 0) Fail("O_TMPFILE");
    if (::write(files[i], bytes.data(), kOutputBytes[i]) != static_cast<ssize_t>(kOutputBytes[i])) Fail("write");
  }
  for (int i = 0; i < 9; ++i) {
    const std::string name = base + kExtensions[i];
    const std::string self = "/proc/self/fd/" + std::to_string(files[i]);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) Fail("linkat");
    ::close(files[i]);
  }
  if (lock >= 0) {
    ::unlinkat(folder, lockName.c_str(), 0);
    ::close(lock);
  }
}

double Run(const fs::path& root, const Variant& variant, int packages, int threads) {
  fs::remove_all(root);
  std::vector<int> folders;
  for (int t = 0; t < (variant.ownFolder ? threads : 1); ++t) {
    const fs::path folder = root / std::to_string(t);
    fs::create_directories(folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("open folder");
    folders.push_back(fd);
  }
  ::sync();
  const std::vector<char> bytes(kOutputBytes[0], 'x');
  std::atomic<int> next{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const int folder = folders[variant.ownFolder ? t : 0];
      const std::string runLock = ".bench-run-" + std::to_string(t) + ".lock";
      const int lock = variant.lockPerPackage ? -1 : MakeLock(folder, runLock);
      for (int i; (i = next++) < packages;) Package(folder, variant, t, i, bytes);
      if (lock >= 0) {
        ::unlinkat(folder, runLock.c_str(), 0);
        ::close(lock);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (int fd : folders) ::close(fd);
  fs::remove_all(root);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: folder_contention DIR [PACKAGES] [THREADS...]\n");
    return 64;
  }
  const fs::path root = fs::path(argv[1]) / "folder-contention";
  const int packages = argc > 2 ? std::atoi(argv[2]) : 2000;
  std::vector<int> threadCounts;
  for (int i = 3; i < argc; ++i) threadCounts.push_back(std::atoi(argv[i]));
  if (threadCounts.empty()) threadCounts = {1, 8};
  const Variant variants[] = {
      {"as today: lock file per package, 2 lookups a name", true, 2, false},
      {"one lock file per thread", false, 2, false},
      {"one lock file per thread, 1 lookup a name", false, 1, false},
      {"one lock file per thread, no lookup", false, 0, false},
      {"as today, each thread its own folder", true, 2, true},
  };
  constexpr int kRepeats = 5;
  std::printf("| %d packages of 9 files | ", packages);
  for (int threads : threadCounts) std::printf("%d thread%s | ", threads, threads == 1 ? "" : "s");
  std::printf("\n|---|");
  for (std::size_t i = 0; i < threadCounts.size(); ++i) std::printf("---:|");
  std::printf("\n");
  for (const Variant& variant : variants) {
    std::printf("| %s |", variant.name);
    for (int threads : threadCounts) {
      std::vector<double> times;
      for (int r = 0; r < kRepeats; ++r) times.push_back(Run(root, variant, packages, threads));
      std::sort(times.begin(), times.end());
      std::printf(" %.0f ms |", times[kRepeats / 2] * 1000);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return 0;
}
