// What a hard link of the archive stands for. A hard link entry names an
// earlier entry instead of holding data: it has the contents that name had
// at that point of the archive (a later member of the same name does not
// change them), and its own name then has them too, so a link to a link
// has the first file's contents.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/read/ByteSource.h"

namespace changetocon {

class LinkTargets {
 public:
  // Where a file's contents lie in the image: the data after the header.
  struct Place {
    std::uint64_t headerOffset = 0;
    std::uint64_t size = 0;
    bool usable = true;  // the caller's own mark (unpack: the file was written)
  };

  // `name` now has the contents at `place`.
  void Remember(std::string_view name, Place place) { places_[Key(name)] = place; }
  // `name` now holds no file's contents (a symbolic link, a folder, a sparse file).
  void Forget(std::string_view name) { places_.erase(Key(name)); }
  // The contents `target` has so far; nothing when no earlier entry gave it any.
  const Place* Find(std::string_view target) const;
  // Whether two names are one name of the archive: a link of a name to
  // itself gives that name the contents it has already.
  static bool SameName(std::string_view a, std::string_view b) { return Key(a) == Key(b); }

 private:
  // Archivers write "./a" and "a" alike for one file.
  static std::string Key(std::string_view name);

  std::unordered_map<std::string, Place> places_;
};

// Inflates `source` again, from a reader of its own (ByteSource::Reopen),
// and hands `sink` the `size` bytes of the image at `offset`: how a streamed
// walk, which keeps no image, reaches an earlier member's bytes. Fails
// (ReadFailed) when the package cannot be read a second time, and as the
// first reading would when the bytes do not come.
Status ReadImageRange(const ByteSource& source, std::uint64_t imageLimit, std::uint64_t offset, std::uint64_t size,
                      const std::function<Status(ConstByteSpan)>& sink);

// ReadImageRange for the links of one package. The readings count against
// the image limit as the image itself does (each the image bytes it
// inflates), so that links cannot make a small package cost more than a
// large one: past it, LinkTargetsTooLarge. A package that cannot be read
// again (a pipe) has its image kept as it streams by, up to a cap that
// every real package is far below; a target beyond it fails (ReadFailed).
class ImageRereader {
 public:
  static constexpr std::size_t kKeptImageCap = std::size_t{64} << 20;

  ImageRereader(const ByteSource& source, std::uint64_t imageLimit)
      : source_(source), imageLimit_(imageLimit), readsAgain_(source.MayReopen()) {}
  // The image's next bytes, as they are inflated.
  void Saw(ConstByteSpan chunk);
  Status Read(std::uint64_t offset, std::uint64_t size, const std::function<Status(ConstByteSpan)>& sink);

 private:
  const ByteSource& source_;
  std::uint64_t imageLimit_;
  bool readsAgain_;
  std::uint64_t inflated_ = 0;
  std::vector<std::uint8_t> kept_;  // the image so far, when the package cannot be read again
  bool keptWhole_ = true;
};

}  // namespace changetocon
