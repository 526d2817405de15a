/*
 * Compresses a whole buffer in a single zlib call and returns the result as bytes. Gzip,
 * ZlibWrapped and RawDeflate differ in the windowBits they pass to the shared helper, and Gzip can
 * also hand it a custom header. A zlib error ends in a std::runtime_error.
 */
#include "tests/support/Deflate.h"

#include <zlib.h>

#include <stdexcept>

namespace changetocon::testing {

namespace {

// zlib's windowBits select the wrapper: 15 zlib, -15 raw, 15 + 16 gzip.
constexpr int kZlibWrapper = 15;
constexpr int kRawDeflate = -15;
constexpr int kGzipWrapper = 15 + 16;

Bytes Deflate(std::span<const std::uint8_t> data, int windowBits, int level, gz_header* gzipHeader) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  if (gzipHeader != nullptr) deflateSetHeader(&stream, gzipHeader);
  // Asked for after the header is set, since zlib counts a custom gzip header in the bound. The
  // output has to fit at once: deflate is called only one time.
  Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 1024);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  // The stream is released before rc is checked, so a failure does not leak it.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace

Bytes Gzip(std::span<const std::uint8_t> data, const GzipOptions& options) {
  gz_header header{};
  // zlib keeps pointers to `header` and `name`, so both must live until Deflate returns.
  std::string name = options.fileName.value_or("");
  if (options.fileName) {
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.name_max = static_cast<uInt>(name.size() + 1);
  }
  header.hcrc = options.headerCrc ? 1 : 0;
  const bool customHeader = options.fileName || options.headerCrc;
  return Deflate(data, kGzipWrapper, options.level, customHeader ? &header : nullptr);
}

Bytes ZlibWrapped(std::span<const std::uint8_t> data) { return Deflate(data, kZlibWrapper, 6, nullptr); }

Bytes RawDeflate(std::span<const std::uint8_t> data) { return Deflate(data, kRawDeflate, 6, nullptr); }

}  // namespace changetocon::testing
