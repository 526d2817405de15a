// The compressed forms the tests build their inputs in, all on zlib's
// deflate: gzip (a package's own form, optionally with a file name or a
// header CRC, which only zlib checks) and the zlib and raw wrappers, which a
// package must not be.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace changetocon::testing {

using Bytes = std::vector<std::uint8_t>;

struct GzipOptions {
  std::optional<std::string> fileName;  // FNAME field in the gzip header
  bool headerCrc = false;               // FHCRC: a CRC-16 of the header after it
  int level = 6;
};
Bytes Gzip(std::span<const std::uint8_t> data, const GzipOptions& options = {});
Bytes ZlibWrapped(std::span<const std::uint8_t> data);
Bytes RawDeflate(std::span<const std::uint8_t> data);

}  // namespace changetocon::testing
