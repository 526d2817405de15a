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

#include "Changetocon/pipeline/Gunzip.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace changetocon;
using fuzz::Require;

constexpr std::uint64_t kImageLimit = 8 << 20;

struct Decoded {
  Status status;
  std::vector<std::uint8_t> image;
};

template <typename Decode>
Decoded Run(const std::uint8_t* data, std::size_t size, Decode decode) {
  Decoded out;
  MemorySource source(ConstByteSpan(data, size), "fuzz.001");
  std::uint64_t length = 0;
  out.status = decode(
      source,
      [&out](ConstByteSpan chunk) {
        out.image.insert(out.image.end(), chunk.begin(), chunk.end());
        return Status::Ok();
      },
      length);
  Require(length == out.image.size(), "the length counts the bytes handed over");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Decoded stream;
  Decoded oneCallFirst;
  try {
    stream = Run(data, size, [](ByteSource& source, const ChunkSink& sink, std::uint64_t& length) {
      return GunzipStream(source, kImageLimit, sink, length);
    });
    oneCallFirst = Run(data, size, [](ByteSource& source, const ChunkSink& sink, std::uint64_t& length) {
      std::shared_ptr<LargeBuffer> image;
      return GunzipPackage(source, kImageLimit, kImageLimit, sink, length, image);
    });
  } catch (const std::bad_alloc&) {
    return 0;
  }
  Require(stream.status.ok() == oneCallFirst.status.ok(), "both decoders accept or both reject");
  if (stream.status.ok()) {
    Require(stream.image == oneCallFirst.image, "both decoders give the same image");
  } else {
    Require(stream.status.problem().kind == oneCallFirst.status.problem().kind, "both fail the same way");
  }
  return 0;
}
