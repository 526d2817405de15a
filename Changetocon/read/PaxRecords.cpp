#include "Changetocon/read/PaxRecords.h"

#include <algorithm>
#include <string_view>

namespace changetocon {

namespace {

// Longer records are stepped over without being kept: no name the walk can
// use needs more, and the cap stops a header from making us allocate at will.
constexpr std::size_t kRecordCap = 64 * 1024;
// A length of more digits than this is not a length (2^64 has 20).
constexpr std::uint64_t kMostLengthDigits = 19;

constexpr std::string_view kSparsePrefix = "GNU.sparse.";

// What one record says of the member: `value` is none when it was cut.
void TakeRecord(PaxFacts& facts, std::string_view key, const std::optional<std::string>& value) {
  if (key.starts_with(kSparsePrefix)) facts.sparse = true;
  // A name holding a zero byte has no one reading: C strings end at the
  // zero, the record at its length. It is no name at all.
  const bool nameValue = value && value->find('\0') == std::string::npos;
  if (key == "path") facts.pathUnreadable = !nameValue;
  if (key == "linkpath") facts.linkpathUnreadable = !nameValue;
  if (!value) return;
  if (key == "path") {
    facts.path = !nameValue || value->empty() ? std::nullopt : std::optional<std::string>(*value);
  } else if (key == "linkpath") {
    facts.linkpath = !nameValue || value->empty() ? std::nullopt : std::optional<std::string>(*value);
  } else if (key == "size") {
    facts.size = value->empty() ? std::nullopt : std::optional<std::string>(*value);
  } else if (key == "GNU.sparse.name") {
    facts.sparseName = *value;
  }
}

}  // namespace

void PaxRecords::Feed(ConstByteSpan bytes) {
  while (!bytes.empty() && !broken_) {
    if (!length_) {
      // The decimal length, then one space.
      const std::uint8_t c = bytes.front();
      bytes = bytes.subspan(1);
      ++read_;
      if (c >= '0' && c <= '9' && lengthDigits_ < kMostLengthDigits) {
        lengthValue_ = lengthValue_ * 10 + (c - '0');
        ++lengthDigits_;
      } else if (c == ' ' && lengthDigits_ > 0 && lengthValue_ > read_) {
        length_ = lengthValue_;
      } else {
        broken_ = true;
      }
      continue;
    }
    const std::uint64_t left = *length_ - read_;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), left));
    const std::size_t keep = std::min(take, kRecordCap - std::min(kRecordCap, text_.size()));
    text_.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
    textCut_ = textCut_ || keep < take;
    read_ += take;
    bytes = bytes.subspan(take);
    if (read_ == *length_) EndRecord();
  }
}

bool PaxRecords::EndsInside(std::string_view key) const {
  if (!length_) return false;
  const std::string_view text(text_);
  return text.size() > key.size() && text.starts_with(key) && text[key.size()] == '=';
}

void PaxRecords::EndRecord() {
  const std::string_view text(text_);
  const std::size_t equals = text.find('=');
  if (equals != std::string_view::npos) {
    // A record ends in a line feed; a value cut at the cap is no value.
    std::optional<std::string> value;
    if (!textCut_) {
      std::string_view rest = text.substr(equals + 1);
      if (rest.ends_with('\n')) rest.remove_suffix(1);
      value = std::string(rest);
    }
    TakeRecord(facts_, text.substr(0, equals), value);
  }
  length_.reset();
  lengthDigits_ = 0;
  lengthValue_ = 0;
  read_ = 0;
  text_.clear();
  textCut_ = false;
}

}  // namespace changetocon
