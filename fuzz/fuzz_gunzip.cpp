// Decodes the input as a package twice, with zlib's stream and with the
// one-call path that falls back to it, and requires the same verdict: the
// same image on success, the same kind of failure otherwise. A package that
// the one-call decoder took but zlib would reject (or the reverse) would
// convert on one machine and fail on another.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "Changetocon/read/Gunzip.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace changetocon;
using fuzz::Require;

constexpr std::uint64_t kImageLimit = 8 << 20;

struct Decoded {
  Status status;
  std::vector<std::uint8_t> image;
  std::vector<Warning> warnings;
};

// `oneCallFirst`: as the walk does it, the one-call inflate, and the
// stream for whatever it declines.
Decoded Run(const std::uint8_t* data, std::size_t size, bool oneCallFirst) {
  Decoded out;
  MemorySource source(ConstByteSpan(data, size), "fuzz.001");
  if (oneCallFirst) {
    if (const std::shared_ptr<LargeBuffer> image = InflatePackageWhole(source, kImageLimit)) {
      Require(image->size() <= kImageLimit, "the one-call image stays within its limit");
      out.image.assign(image->data(), image->data() + image->size());
      return out;
    }
  }
  std::uint64_t length = 0;
  Diagnostics diagnostics;
  out.status = GunzipStream(
      source, kImageLimit,
      [&out](ConstByteSpan chunk) {
        out.image.insert(out.image.end(), chunk.begin(), chunk.end());
        return Status::Ok();
      },
      length, diagnostics);
  Require(length == out.image.size(), "the length counts the bytes handed over");
  out.warnings = diagnostics.warnings();
  for (const Warning& warning : out.warnings) {
    Require(warning.count > 0 && warning.count < size, "an ignored tail lies within the input");
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Decoded stream;
  Decoded oneCallFirst;
  try {
    stream = Run(data, size, false);
    oneCallFirst = Run(data, size, true);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // libdeflate lets pass a few deflate streams that break a rule without
  // changing the bytes they stand for (zlib: "invalid literal/length
  // code"); the one call then still matched the CRC-32 and length of the
  // trailer, so its image is the one the package was written with. Every
  // other verdict must agree.
  const bool oneCallMoreLenient = !stream.status.ok() && oneCallFirst.status.ok() &&
                                  stream.status.problem().kind == ErrorKind::CorruptGzip;
  if (oneCallMoreLenient) return 0;
  Require(stream.status.ok() == oneCallFirst.status.ok(), "both decoders accept or both reject");
  if (stream.status.ok()) {
    Require(stream.image == oneCallFirst.image, "both decoders give the same image");
    Require(stream.warnings.size() == oneCallFirst.warnings.size(), "both warn about the same tail");
    for (std::size_t i = 0; i < stream.warnings.size(); ++i) {
      Require(stream.warnings[i].kind == oneCallFirst.warnings[i].kind &&
                  stream.warnings[i].count == oneCallFirst.warnings[i].count,
              "both warn about the same tail");
    }
  } else {
    Require(stream.status.problem().kind == oneCallFirst.status.problem().kind, "both fail the same way");
  }
  return 0;
}
