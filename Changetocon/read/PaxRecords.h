// The records of a pax extended header ("LENGTH key=value\n", LENGTH in
// decimal counting the whole record), read as the header's bytes arrive.
// Only what the walk needs about the member that follows is kept: its
// name, its size, a link's target and whether it is a GNU sparse file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Changetocon/core/ByteOrder.h"

namespace changetocon {

struct PaxFacts {
  std::optional<std::string> path;  // "path": the member's name; an empty value drops it
  std::optional<std::string> size;  // "size": the member's size in decimal, unchecked
  bool sparse = false;              // some "GNU.sparse." record: the member is a sparse file
  std::string sparseName;           // "GNU.sparse.name": the sparse file's own name
  // The member's name cannot be known: its "path" record was too long to
  // keep or held a zero byte (no file name does), or the records did not
  // parse whole, so one may have been lost.
  bool pathUnreadable = false;
  std::optional<std::string> linkpath;  // "linkpath": a link's target
  bool linkpathUnreadable = false;      // as pathUnreadable, for the target
};

class PaxRecords {
 public:
  void Feed(ConstByteSpan bytes);
  // What the records said. A record the header's end cuts short, and every
  // record after one whose length does not parse, say nothing.
  const PaxFacts& facts() const { return facts_; }
  // Whether every record parsed and the last one ended with the header's
  // data: when not, a "path" record may be among those that said nothing.
  bool whole() const { return !broken_ && !length_ && lengthDigits_ == 0; }
  // Whether the header ended inside a record of this key, which is then
  // read only in part.
  bool EndsInside(std::string_view key) const;

 private:
  void EndRecord();

  PaxFacts facts_;
  bool broken_ = false;                 // a length did not parse: the rest is not read
  std::optional<std::uint64_t> length_;  // the current record's length, once its digits are read
  std::uint64_t lengthDigits_ = 0;      // digits read of the length
  std::uint64_t lengthValue_ = 0;
  std::uint64_t read_ = 0;              // bytes of the current record read, length and space included
  std::string text_;                    // "key=value\n" of the current record, capped
  bool textCut_ = false;                // the record was longer than the cap
};

}  // namespace changetocon
