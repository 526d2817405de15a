#include "Changetocon/pipeline/TarWalker.h"

#include <algorithm>
#include <cstring>

namespace changetocon {

namespace {

// Long names and pax records beyond this are not kept: no real name needs it,
// and the cap stops a header from making us allocate at will.
constexpr std::size_t kMetadataCap = 64 * 1024;

std::uint64_t PaddingFor(std::uint64_t size) {
  return (TarHeader::kBlockSize - size % TarHeader::kBlockSize) % TarHeader::kBlockSize;
}

std::string FieldText(ConstByteSpan field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return std::string(field.begin(), end);
}

bool IsMetadataType(char type) { return type == 'x' || type == 'g' || type == 'L' || type == 'K'; }

// The value of the "path" record of a pax extended header, if any. Records
// are "LENGTH key=value\n", LENGTH counting the whole record.
std::string PaxPath(const std::string& body) {
  std::string path;
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t length = 0;
    std::size_t digits = at;
    while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9' && length < body.size()) {
      length = length * 10 + static_cast<std::size_t>(body[digits] - '0');
      ++digits;
    }
    if (digits == at || digits >= body.size() || body[digits] != ' ' || length <= digits - at ||
        length > body.size() - at)
      break;  // malformed: keep what was found
    const std::string record = body.substr(digits + 1, length - (digits + 1 - at));
    const auto equals = record.find('=');
    if (equals != std::string::npos && record.compare(0, equals, "path") == 0) {
      path = record.substr(equals + 1);
      if (!path.empty() && path.back() == '\n') path.pop_back();
    }
    at += length;
  }
  return path;
}

}  // namespace

std::int32_t ParseOctalField(ConstByteSpan field) {
  std::uint32_t value = 0;
  for (std::uint8_t c : field) {
    if (c == 0x20 || c == 0) continue;
    value = value * 8 + (static_cast<std::uint32_t>(c) - 0x30);
  }
  return static_cast<std::int32_t>(value);
}

std::string TarWalker::MemberName() const {
  if (!pendingName_.empty()) return pendingName_;
  const ConstByteSpan header(header_);
  std::string name = FieldText(header.subspan(TarHeader::name, TarHeader::nameSize));
  // POSIX ustar keeps the directory part of a long path in the prefix field.
  const bool posixUstar = std::memcmp(header_.data() + TarHeader::magic, "ustar\0", 6) == 0;
  if (posixUstar) {
    const std::string prefix = FieldText(header.subspan(TarHeader::prefix, TarHeader::prefixSize));
    if (!prefix.empty()) name = prefix + "/" + name;
  }
  return name;
}

Status TarWalker::ParseHeader() {
  headerOffset_ = position_ - TarHeader::kBlockSize;
  if (std::all_of(header_.begin(), header_.end(), [](std::uint8_t b) { return b == 0; })) {
    state_ = State::Ended;
    return Status::Ok();
  }
  const ConstByteSpan header(header_);
  const std::int32_t size = ParseOctalField(header.subspan(TarHeader::size, TarHeader::sizeSize));
  const char type = static_cast<char>(header_[TarHeader::typeFlag]);
  if (size < 0) {
    return Problem{ErrorKind::NegativeMemberSize, {}, MemberName(), headerOffset_, {}, {}};
  }
  remaining_ = static_cast<std::uint64_t>(size);
  padding_ = PaddingFor(remaining_);
  if (IsMetadataType(type)) {
    metadataType_ = type;
    metadata_.clear();
    metadataOverflow_ = false;
    state_ = remaining_ > 0 ? State::Metadata : State::Header;
    if (remaining_ == 0) FinishMetadata();
    return Status::Ok();
  }
  TarMember member{MemberName(), remaining_, headerOffset_, type};
  pendingName_.clear();
  if (remaining_ == 0) {  // an empty file or a directory entry: nothing to store
    state_ = State::Header;
    return Status::Ok();
  }
  currentMember_ = member.name;
  state_ = State::Data;
  return visitor_.BeginMember(member);
}

void TarWalker::FinishMetadata() {
  if (metadataOverflow_) return;
  if (metadataType_ == 'L') {
    pendingName_ = metadata_.substr(0, metadata_.find('\0'));
  } else if (metadataType_ == 'x') {
    if (std::string path = PaxPath(metadata_); !path.empty()) pendingName_ = std::move(path);
  }
  // 'g' (global pax defaults) and 'K' (long link target) name no member.
}

Status TarWalker::Feed(ConstByteSpan bytes) {
  while (!bytes.empty()) {
    switch (state_) {
      case State::Ended:
        position_ += bytes.size();
        return Status::Ok();
      case State::Header: {
        const std::size_t take = std::min(bytes.size(), header_.size() - headerFill_);
        std::copy_n(bytes.begin(), take, header_.begin() + static_cast<std::ptrdiff_t>(headerFill_));
        headerFill_ += take;
        position_ += take;
        bytes = bytes.subspan(take);
        if (headerFill_ == header_.size()) {
          headerFill_ = 0;
          if (Status parsed = ParseHeader(); !parsed.ok()) return parsed;
        }
        break;
      }
      case State::Data:
      case State::Metadata: {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), remaining_));
        const ConstByteSpan chunk = bytes.first(take);
        if (state_ == State::Data) {
          if (Status passed = visitor_.MemberData(chunk); !passed.ok()) return passed;
        } else if (metadata_.size() + take <= kMetadataCap) {
          metadata_.append(chunk.begin(), chunk.end());
        } else {
          metadataOverflow_ = true;
        }
        remaining_ -= take;
        position_ += take;
        bytes = bytes.subspan(take);
        if (remaining_ == 0) {
          if (state_ == State::Data) {
            if (Status ended = visitor_.EndMember(); !ended.ok()) return ended;
          } else {
            FinishMetadata();
          }
          state_ = padding_ > 0 ? State::Padding : State::Header;
        }
        break;
      }
      case State::Padding: {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), padding_));
        padding_ -= take;
        position_ += take;
        bytes = bytes.subspan(take);
        if (padding_ == 0) state_ = State::Header;
        break;
      }
    }
  }
  return Status::Ok();
}

Status TarWalker::Finish() {
  switch (state_) {
    case State::Ended:
    case State::Padding:  // the last member's data is whole; only its padding is missing
      return Status::Ok();
    case State::Header:
      if (headerFill_ == 0) return Status::Ok();
      return Problem{ErrorKind::TruncatedArchive, {}, {}, position_ - headerFill_, {}, "header cut short"};
    case State::Data:
      return Problem{ErrorKind::TruncatedArchive, {}, currentMember_, headerOffset_, {},
                     "member data cut short"};
    case State::Metadata:
      return Problem{ErrorKind::TruncatedArchive, {}, {}, headerOffset_, {}, "metadata record cut short"};
  }
  return Status::Ok();
}

}  // namespace changetocon
