// Writes the packages the real-volume test (volume-test.sh) runs: two
// generations of one batch, so that a second run replaces every output
// with different bytes, and a large package that is still being written
// when the run is interrupted.
// Usage: make_volume_packages DIR COUNT LARGE_MIB
//   DIR/old/pNNN.001, DIR/new/pNNN.001   COUNT small packages of each generation
//   DIR/old-large/pNNNbig.001, DIR/new-large/...   a large package of each, LARGE_MIB of tar,
//                                        named to sort into the middle of the batch
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/BenchPackages.h"

namespace fs = std::filesystem;
using changetocon::bench::WriteStructuredPackage;

namespace {

std::string Numbered(int index, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "p%03d%s.001", index, suffix);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_volume_packages DIR COUNT LARGE_MIB\n");
    return 64;
  }
  const fs::path directory = argv[1];
  const int count = std::atoi(argv[2]);
  const std::uint64_t large = std::strtoull(argv[3], nullptr, 10) << 20;
  try {
    // The package's size seeds its contents: each generation and each
    // package gets bytes of its own.
    for (const auto& [generation, base] : {std::pair{"old", 40u << 10}, std::pair{"new", 56u << 10}}) {
      fs::create_directories(directory / generation);
      for (int i = 0; i < count; ++i)
        WriteStructuredPackage(directory / generation / Numbered(i, ""), base + 512u * static_cast<unsigned>(i));
      const fs::path largeFolder = directory / (std::string(generation) + "-large");
      fs::create_directories(largeFolder);
      WriteStructuredPackage(largeFolder / Numbered(count / 2, "big"), large + (generation[0] == 'n' ? 4096u : 0u));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_volume_packages: %s\n", error.what());
    return 1;
  }
  return 0;
}
