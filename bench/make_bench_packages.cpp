// Writes the benchmark packages into a directory, for compare.sh.
// Usage: make_bench_packages DIR [--bulk BYTES] [--batch COUNT]
//   DIR/pkg-200KB.001, DIR/pkg-3MB.001, DIR/pkg-200MB.001  structured packages
//   --bulk BYTES   also DIR/bulk.001, BYTES of tar that are nearly all one unknown member
//   --batch COUNT  also DIR/batch/p000.001 ... COUNT copies of the 200KB package
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/BenchPackages.h"

namespace fs = std::filesystem;
using namespace changetocon::bench;

namespace {

// Prints the compression ratio as tar bytes over gzip bytes, so 3,000,000 in 1,000,000 shows as
// 3.0x. The casts make the 64-bit counts match %llu on platforms where std::uint64_t is a
// different type.
void Describe(const WrittenPackage& package) {
  std::printf("%s: %llu bytes of tar in %llu bytes (%.1fx)\n", package.path.string().c_str(),
              static_cast<unsigned long long>(package.tarBytes),
              static_cast<unsigned long long>(package.packageBytes),
              static_cast<double>(package.tarBytes) / static_cast<double>(package.packageBytes));
}

// Pads to three digits so that names sort by index up to 999: 7 gives p007.001. From 1000 on the
// name grows a digit, and p1000.001 sorts before p101.001.
std::string BatchName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "p%03d.001", index);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_bench_packages DIR [--bulk BYTES] [--batch COUNT]\n");
    return 64;
  }
  const fs::path directory = argv[1];
  // Zero means not requested, for both options.
  unsigned long long bulk = 0;
  int batch = 0;
  // Options come as flag and value pairs; the bound keeps argv[i + 1] inside the arguments.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--bulk") {
      bulk = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (flag == "--batch") {
      batch = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "make_bench_packages: unknown option %s\n", argv[i]);
      return 64;
    }
  }
  try {
    fs::create_directories(directory);
    fs::path small;
    for (const PackageSize& size : StandardSizes()) {
      const WrittenPackage package =
          WriteStructuredPackage(directory / ("pkg-" + size.label + ".001"), size.tarBytes);
      Describe(package);
      // Keeps the first size written as the source of the batch copies, so the order of
      // StandardSizes() matters here.
      if (small.empty()) small = package.path;
    }
    // The byte count goes through unchanged and has to be a multiple of 512.
    if (bulk > 0) Describe(WriteBulkPackage(directory / "bulk.001", bulk));
    if (batch > 0) {
      const fs::path batchDirectory = directory / "batch";
      // Clears an earlier batch first: copy_file throws when its target exists, and a larger old
      // batch would leave extra packages behind.
      fs::remove_all(batchDirectory);
      fs::create_directories(batchDirectory);
      for (int i = 0; i < batch; ++i) fs::copy_file(small, batchDirectory / BatchName(i));
      std::printf("%s: %d copies of %s\n", batchDirectory.string().c_str(), batch, small.string().c_str());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_bench_packages: %s\n", error.what());
    return 1;
  }
  return 0;
}
