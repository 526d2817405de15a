// Packages for the benchmarks: members with the structure of real knitting
// programs (a large row table, a pattern image, yarn and control blocks the
// rows point into, parameter records and tables), so that they compress
// about as well as real ones and every converter has work to do. Written
// as a stream, so a package of any size takes little memory to make.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace changetocon::bench {

struct PackageSize {
  std::string label;       // "200KB", "3MB", "200MB"
  std::uint64_t tarBytes;  // the size of the tar image aimed at
};

// The three sizes the benchmarks and compare.sh measure.
std::vector<PackageSize> StandardSizes();

// Facts about a package written.
struct WrittenPackage {
  std::filesystem::path path;
  std::uint64_t tarBytes = 0;      // the decompressed tar image
  std::uint64_t packageBytes = 0;  // the gzip file
};

// Writes a package of about `tarBytes` of tar: the nine known members, the
// row table and the pattern image making up most of it.
WrittenPackage WriteStructuredPackage(const std::filesystem::path& path, std::uint64_t tarBytes);

// Writes a package of `tarBytes` of tar (a multiple of 512): a small
// structured package plus one member of a kind the converter does not know
// ("bulk.bin") that makes up the rest. Conversion passes it by, unpack
// writes it out, and neither may hold it in memory.
WrittenPackage WriteBulkPackage(const std::filesystem::path& path, std::uint64_t tarBytes);

}  // namespace changetocon::bench
