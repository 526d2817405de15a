/*
 * Maps archive names to where their contents lie in the decompressed image, and fetches those
 * bytes again after the stream has passed them. A range comes either from a second inflation that
 * starts at the image's first byte or from a copy kept in memory, depending on whether the source
 * may be reopened. The copy is indexed by image offset, so Saw must be given the chunks in order
 * and without gaps before Read asks for them.
 */
#include "Changetocon/read/LinkTargets.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "Changetocon/core/PathText.h"
#include "Changetocon/read/Gunzip.h"

namespace changetocon {

std::string LinkTargets::Key(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  // Only leading "./" goes: "././a" becomes "a", while "a/./b" stays as it is.
  return std::string(name);
}

const LinkTargets::Place* LinkTargets::Find(std::string_view target) const {
  const auto found = places_.find(Key(target));
  return found == places_.end() ? nullptr : &found->second;
}

Status ReadImageRange(const ByteSource& source, std::uint64_t imageLimit, std::uint64_t offset, std::uint64_t size,
                      const std::function<Status(ConstByteSpan)>& sink) {
  if (size == 0) return Status::Ok();
  const std::unique_ptr<ByteSource> again = source.Reopen();
  if (!again)
    return Problem{.kind = ErrorKind::ReadFailed, .file = source.label(), .osError = ESPIPE,
                   .osReason = OsErrorText(ESPIPE)};
  const std::uint64_t end = offset + size;
  std::uint64_t position = 0;  // image bytes inflated so far
  std::uint64_t handed = 0;
  Status sinkFailure;
  // The inflation is stopped as soon as the range is handed over; this
  // problem only says so, and is never reported.
  const Problem enough{.kind = ErrorKind::Cancelled};
  Diagnostics ignored;  // the first reading reported on the package already
  std::uint64_t imageLength = 0;
  Status inflated = GunzipStream(
      *again, imageLimit,
      [&](ConstByteSpan chunk) -> Status {
        // The part of this chunk inside the range: with position 100, a 50-byte chunk and a range
        // of 120 to 200, bytes 120 to 150 are handed over, which is subspan(20, 30).
        const std::uint64_t from = std::max(position, offset);
        const std::uint64_t to = std::min(position + chunk.size(), end);
        if (from < to) {
          sinkFailure = sink(chunk.subspan(static_cast<std::size_t>(from - position), static_cast<std::size_t>(to - from)));
          if (!sinkFailure.ok()) return enough;
          handed += to - from;
        }
        position += chunk.size();
        return handed == size ? Status(enough) : Status::Ok();
      },
      imageLength, ignored);
  // The order matters: a sink failure and a completed range both end the inflation with `enough`,
  // so they must be told apart before `inflated` is believed.
  if (!sinkFailure.ok()) return sinkFailure;
  if (handed == size) return Status::Ok();
  if (!inflated.ok()) return inflated;
  return Problem{.kind = ErrorKind::TruncatedArchive, .file = source.label(), .offset = offset,
                 .cutShort = ArchivePart::MemberData};
}

void ImageRereader::Saw(ConstByteSpan chunk) {
  if (readsAgain_ || !keptWhole_) return;
  // Subtracting from the cap cannot wrap, as kept_ never grows past it.
  if (chunk.size() > kKeptImageCap - kept_.size()) {
    keptWhole_ = false;
    kept_ = {};
    return;
  }
  kept_.insert(kept_.end(), chunk.begin(), chunk.end());
}

Status ImageRereader::Read(std::uint64_t offset, std::uint64_t size, const std::function<Status(ConstByteSpan)>& sink) {
  if (size == 0) return Status::Ok();
  // Charged from the image's start, since a reading inflates all that precedes the range: 10 bytes
  // at offset 1000 cost 1010.
  inflated_ += offset + size;
  if (offset + size > imageLimit_ || inflated_ > imageLimit_)
    return Problem{.kind = ErrorKind::LinkTargetsTooLarge, .file = source_.label(), .limit = imageLimit_};
  if (readsAgain_) return ReadImageRange(source_, imageLimit_, offset, size, sink);
  if (!keptWhole_ || offset + size > kept_.size())
    return Problem{.kind = ErrorKind::ReadFailed, .file = source_.label(), .osError = ESPIPE,
                   .osReason = OsErrorText(ESPIPE)};
  return sink(ConstByteSpan(kept_).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
}

}  // namespace changetocon
