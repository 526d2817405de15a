#include "Changetocon/read/TarWalker.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Changetocon/core/DecimalText.h"

namespace changetocon {

namespace {

// Long names beyond this are not kept: no real name needs it, and the cap
// stops a header from making us allocate at will.
constexpr std::size_t kLongNameCap = 64 * 1024;

constexpr std::uint8_t kBase256Flag = 0x80;
constexpr std::uint8_t kBase256Sign = 0x40;
constexpr std::uint64_t kLargestSize = std::numeric_limits<std::uint64_t>::max();

std::uint64_t PaddingFor(std::uint64_t size) {
  return (TarHeader::kBlockSize - size % TarHeader::kBlockSize) % TarHeader::kBlockSize;
}

std::string FieldText(ConstByteSpan field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return std::string(field.begin(), end);
}

// 'L' long name, 'K' long link target, 'x' pax header, 'g' pax global defaults.
bool IsMetadataType(char type) { return type == 'x' || type == 'g' || type == 'L' || type == 'K'; }

// Hard link, symbolic link, character and block device, FIFO: entries
// without contents, whose size field old writers still filled in.
constexpr char kHardLink = '1';
constexpr char kSymbolicLink = '2';
bool IsLink(char type) { return type == kHardLink || type == kSymbolicLink; }
bool IsDataless(char type) { return type == kHardLink || type == '2' || type == '3' || type == '4' || type == '6'; }

// A regular file ('0', the pre-POSIX '\0', and the contiguous file '7').
bool IsRegularFile(char type) { return type == '0' || type == '\0' || type == '7'; }

// A folder ('5') or a GNU dump of a folder's listing ('D').
bool IsFolder(char type) { return type == '5' || type == 'D'; }

// GNU base-256: the field less its flag bit is a big-endian two's
// complement number.
SizeField ParseBase256(ConstByteSpan field) {
  if ((field[0] & kBase256Sign) != 0) return {.error = SizeField::Error::Negative};
  const bool beyond64Bits =
      (field[0] & ~(kBase256Flag | kBase256Sign)) != 0 ||
      std::any_of(field.begin() + 1, field.end() - 8, [](std::uint8_t b) { return b != 0; });
  if (beyond64Bits) return {.value = kLargestSize};
  std::uint64_t value = 0;
  for (const std::uint8_t b : field.last(8)) value = value << 8 | b;
  return {.value = value};
}

// A pax "size" value: decimal digits only; one too large for 64 bits reads
// as the largest size.
std::optional<std::uint64_t> ParseDecimal(const std::string& text) {
  if (const std::optional<std::uint64_t> value = ReadDecimal(text)) return value;
  if (IsDecimalDigits(text)) return kLargestSize;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> ParseOctalField(ConstByteSpan field) {
  std::uint64_t value = 0;
  for (const std::uint8_t c : field) {
    if (c == ' ' || c == 0) continue;
    if (c < '0' || c > '7') return std::nullopt;
    value = value * 8 + (c - '0');
  }
  return value;
}

SizeField ParseSizeField(ConstByteSpan field) {
  if (!field.empty() && (field[0] & kBase256Flag) != 0) return ParseBase256(field);
  const std::optional<std::uint64_t> octal = ParseOctalField(field);
  if (!octal) return {.error = SizeField::Error::NotOctal};
  return {.value = *octal};
}

std::string TarWalker::HeaderName() const {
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

TarLink TarWalker::LinkOf(char type) const {
  TarLink link{.kind = type == kHardLink ? LinkKind::Hard : LinkKind::Symbolic};
  if (nextPax_.linkpathUnreadable || (!nextPax_.linkpath && nextLongLinkUnreadable_)) {
    link.targetUnreadable = true;
  } else if (nextPax_.linkpath) {
    link.target = *nextPax_.linkpath;
  } else if (!nextLongLink_.empty()) {
    link.target = nextLongLink_;
  } else {
    link.target = FieldText(ConstByteSpan(header_).subspan(TarHeader::linkName, TarHeader::linkNameSize));
  }
  return link;
}

// The header's size, or the pax "size" record's for a member that has one.
Status TarWalker::ReadSize(const std::string& name, std::uint64_t& size) const {
  const char type = static_cast<char>(header_[TarHeader::typeFlag]);
  if (nextPax_.size && !IsMetadataType(type)) {
    const std::optional<std::uint64_t> paxSize = ParseDecimal(*nextPax_.size);
    if (!paxSize)
      return Problem{.kind = ErrorKind::BadSizeField, .member = name, .offset = headerOffset_,
                     .paxSize = nextPax_.size->substr(0, 40)};
    size = *paxSize;
    return Status::Ok();
  }
  const SizeField field = ParseSizeField(ConstByteSpan(header_).subspan(TarHeader::size, TarHeader::sizeSize));
  switch (field.error) {
    case SizeField::Error::None:
      size = field.value;
      return Status::Ok();
    case SizeField::Error::NotOctal:
      return Problem{.kind = ErrorKind::BadSizeField, .member = name, .offset = headerOffset_};
    case SizeField::Error::Negative:
      return Problem{.kind = ErrorKind::NegativeMemberSize, .member = name, .offset = headerOffset_};
  }
  return Status::Ok();
}

Status TarWalker::CheckLimit(const std::string& name, std::uint64_t size) const {
  const std::uint64_t dataOffset = headerOffset_ + TarHeader::kBlockSize;
  if (dataOffset > imageLimit_ || size > imageLimit_ - dataOffset)
    return Problem{.kind = ErrorKind::ImageTooLarge, .member = name, .limit = imageLimit_};
  return Status::Ok();
}

Status TarWalker::ParseHeader() {
  headerOffset_ = position_ - TarHeader::kBlockSize;
  if (std::all_of(header_.begin(), header_.end(), [](std::uint8_t b) { return b == 0; })) {
    state_ = State::Ended;
    return Status::Ok();
  }
  const char type = static_cast<char>(header_[TarHeader::typeFlag]);
  if (IsMetadataType(type)) return ParseMetadataHeader(type);
  return ParseMemberHeader(type);
}

Status TarWalker::ParseMetadataHeader(char type) {
  // A metadata record is named by its own header.
  const std::string name = HeaderName();
  std::uint64_t size = 0;
  if (Status read = ReadSize(name, size); !read.ok()) return read;
  if (Status fits = CheckLimit(name, size); !fits.ok()) return fits;
  remaining_ = size;
  padding_ = PaddingFor(size);
  BeginMetadata(type);
  return Status::Ok();
}

Status TarWalker::ParseMemberHeader(char type) {
  // A member is named by the records before it; a name they held but that
  // could not be read whole leaves it without one.
  const bool nameUnreadable = nextPax_.pathUnreadable || (!nextPax_.path && nextLongNameUnreadable_);
  std::string name;
  if (!nameUnreadable) name = nextPax_.path ? *nextPax_.path : !nextLongName_.empty() ? nextLongName_ : HeaderName();
  std::uint64_t size = 0;
  if (Status read = ReadSize(name, size); !read.ok()) return read;
  const TarLink link = IsLink(type) ? LinkOf(type) : TarLink{};
  const PaxFacts pax = std::move(nextPax_);
  const bool hasPax = nextHasPax_;
  ForgetNextFacts();
  if (IsDataless(type) && !(type == kHardLink && hasPax)) size = 0;
  if (Status fits = CheckLimit(name, size); !fits.ok()) return fits;
  remaining_ = size;
  padding_ = PaddingFor(size);
  currentMember_ = name;

  if ((IsDataless(type) && !IsLink(type)) || IsFolder(type)) {
    StepOver();
    return Status::Ok();
  }
  if (nameUnreadable) {
    visitor_.UnreadableMember(TarMember{.name = {}, .size = size, .headerOffset = headerOffset_});
    StepOver();
    return Status::Ok();
  }
  if (IsLink(type)) {
    StepOver();
    return visitor_.LinkMember(TarMember{.name = name, .size = 0, .headerOffset = headerOffset_}, link);
  }
  if (type == 'S' || pax.sparse) {
    StartSparse(type, size, pax);
    return Status::Ok();
  }
  if (name.ends_with('/')) {  // a folder entry (a V7 one, or one carrying data): not a file
    StepOver();
    return Status::Ok();
  }
  if (size == 0) return EmptyMember(type, name);
  state_ = State::Data;
  return visitor_.BeginMember(TarMember{.name = name, .size = size, .headerOffset = headerOffset_});
}

void TarWalker::ForgetNextFacts() {
  nextPax_ = {};
  nextHasPax_ = false;
  nextLongName_.clear();
  nextLongNameUnreadable_ = false;
  nextLongLink_.clear();
  nextLongLinkUnreadable_ = false;
  metadataType_ = 0;
}

void TarWalker::StepOver() {
  AfterData();
  if (remaining_ > 0) state_ = State::Skip;
}

void TarWalker::StartSparse(char type, std::uint64_t size, const PaxFacts& pax) {
  if (!pax.sparseName.empty()) currentMember_ = pax.sparseName;
  visitor_.SparseMember(TarMember{.name = currentMember_, .size = size, .headerOffset = headerOffset_});
  const bool extended = type == 'S' && header_[TarHeader::gnuSparseIsExtended] != 0;
  if (extended) {
    state_ = State::SparseExtension;
  } else {
    StepOver();
  }
}

Status TarWalker::EmptyMember(char type, const std::string& name) {
  // An empty file is a member like any other; other empty entries (a
  // volume label, a type we do not know) are not files.
  if (!IsRegularFile(type)) return Status::Ok();
  if (Status begun = visitor_.BeginMember(TarMember{.name = name, .size = 0, .headerOffset = headerOffset_});
      !begun.ok())
    return begun;
  return visitor_.EndMember();
}

void TarWalker::BeginMetadata(char type) {
  metadataType_ = type;
  currentMember_.clear();
  longName_.clear();
  longNameOverflow_ = false;
  paxRecords_ = PaxRecords();
  if (remaining_ == 0) {
    FinishMetadata();
    state_ = State::Header;
    return;
  }
  // 'g' (global pax defaults) says nothing of one member.
  state_ = type == 'g' ? State::Skip : State::Metadata;
}

void TarWalker::FinishMetadata() {
  if (metadataType_ == 'L') {
    nextLongNameUnreadable_ = longNameOverflow_;
    nextLongName_ = longNameOverflow_ ? std::string() : longName_.substr(0, longName_.find('\0'));
  } else if (metadataType_ == 'K') {
    nextLongLinkUnreadable_ = longNameOverflow_;
    nextLongLink_ = longNameOverflow_ ? std::string() : longName_.substr(0, longName_.find('\0'));
  } else if (metadataType_ == 'x') {
    nextPax_ = paxRecords_.facts();
    if (!paxRecords_.whole()) {
      // Records that do not parse may have held a name: a member whose
      // "path" record was read, or began to be, has none it can be sure
      // of. A header without one names nothing: as tar does, what did not
      // parse is ignored, and the member keeps its own header's name.
      if (nextPax_.path || nextPax_.pathUnreadable || paxRecords_.EndsInside("path")) {
        nextPax_.pathUnreadable = true;
      } else {
        visitor_.MalformedPaxHeader(headerOffset_);
      }
      if (nextPax_.linkpath || paxRecords_.EndsInside("linkpath")) nextPax_.linkpathUnreadable = true;
    }
    nextHasPax_ = true;
  }
  metadataType_ = 0;
}

// The state after a member's or record's data: its padding, or the next header.
void TarWalker::AfterData() { state_ = padding_ > 0 ? State::Padding : State::Header; }

Status TarWalker::Feed(ConstByteSpan bytes) {
  while (!bytes.empty()) {
    switch (state_) {
      case State::Ended:
        position_ += bytes.size();
        return Status::Ok();
      case State::Header:
      case State::SparseExtension:
        if (Status fed = FeedHeader(bytes); !fed.ok()) return fed;
        break;
      case State::Data:
      case State::Skip:
      case State::Metadata:
        if (Status fed = FeedData(bytes); !fed.ok()) return fed;
        break;
      case State::Padding:
        FeedPadding(bytes);
        break;
    }
  }
  return Status::Ok();
}

Status TarWalker::FeedHeader(ConstByteSpan& bytes) {
  const std::size_t take = std::min(bytes.size(), header_.size() - headerFill_);
  std::copy_n(bytes.begin(), take, header_.begin() + static_cast<std::ptrdiff_t>(headerFill_));
  headerFill_ += take;
  position_ += take;
  bytes = bytes.subspan(take);
  if (headerFill_ < header_.size()) return Status::Ok();
  headerFill_ = 0;
  if (state_ == State::Header) return ParseHeader();
  if (header_[TarHeader::sparseExtensionIsExtended] == 0) StepOver();
  return Status::Ok();
}

Status TarWalker::FeedData(ConstByteSpan& bytes) {
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), remaining_));
  if (Status taken = TakeData(bytes.first(take)); !taken.ok()) return taken;
  remaining_ -= take;
  position_ += take;
  bytes = bytes.subspan(take);
  if (remaining_ > 0) return Status::Ok();
  if (state_ == State::Data) {
    if (Status ended = visitor_.EndMember(); !ended.ok()) return ended;
  } else if (state_ == State::Metadata) {
    FinishMetadata();
  }
  AfterData();
  return Status::Ok();
}

Status TarWalker::TakeData(ConstByteSpan chunk) {
  if (state_ == State::Data) return visitor_.MemberData(chunk);
  if (state_ != State::Metadata) return Status::Ok();
  if (metadataType_ == 'x') {
    paxRecords_.Feed(chunk);
  } else if (longName_.size() + chunk.size() <= kLongNameCap) {
    longName_.append(chunk.begin(), chunk.end());
  } else {
    longNameOverflow_ = true;
  }
  return Status::Ok();
}

void TarWalker::FeedPadding(ConstByteSpan& bytes) {
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), padding_));
  padding_ -= take;
  position_ += take;
  bytes = bytes.subspan(take);
  if (padding_ == 0) state_ = State::Header;
}

Status TarWalker::Finish() {
  const auto cutShort = [this](std::uint64_t offset, ArchivePart part) {
    return Problem{.kind = ErrorKind::TruncatedArchive, .member = currentMember_, .offset = offset, .cutShort = part};
  };
  switch (state_) {
    case State::Ended:
    case State::Padding:  // the last member's data is whole; only its padding is missing
      return Status::Ok();
    case State::Header:
      if (headerFill_ == 0) return Status::Ok();
      currentMember_.clear();
      return cutShort(position_ - headerFill_, ArchivePart::Header);
    case State::SparseExtension:
      return cutShort(headerOffset_, ArchivePart::SparseExtension);
    case State::Data:
    case State::Skip:
      return cutShort(headerOffset_, metadataType_ != 0 ? ArchivePart::MetadataRecord : ArchivePart::MemberData);
    case State::Metadata:
      return cutShort(headerOffset_, ArchivePart::MetadataRecord);
  }
  return Status::Ok();
}

}  // namespace changetocon
