// Walks a tar archive as its bytes arrive, without holding the archive:
// headers are parsed block by block and member data is passed through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/read/PaxRecords.h"

namespace changetocon {

// Tar header layout: only these fields are read.
namespace TarHeader {
inline constexpr std::size_t kBlockSize = 512;
inline constexpr std::size_t name = 0;
inline constexpr std::size_t nameSize = 100;
inline constexpr std::size_t size = 124;
inline constexpr std::size_t sizeSize = 12;
inline constexpr std::size_t typeFlag = 156;
inline constexpr std::size_t linkName = 157;  // a link's target; the prefix field never extends it
inline constexpr std::size_t linkNameSize = 100;
inline constexpr std::size_t magic = 257;  // "ustar\0" for POSIX ustar and pax
inline constexpr std::size_t prefix = 345;
inline constexpr std::size_t prefixSize = 155;
// A GNU sparse header (type 'S') lists the file's data regions; when they
// do not fit, this byte is set and extension blocks follow the header,
// each with the same flag at its own offset.
inline constexpr std::size_t gnuSparseIsExtended = 482;
inline constexpr std::size_t sparseExtensionIsExtended = 504;
}  // namespace TarHeader

// The size field's octal digits. Spaces and zero bytes are skipped wherever
// they stand, at either end or between digits, since writers pad the field
// either way. Nothing when another byte is there. Twelve digits make at
// most 36 bits, so the value never wraps.
std::optional<std::uint64_t> ParseOctalField(ConstByteSpan field);

struct SizeField {
  enum class Error { None, NotOctal, Negative };
  std::uint64_t value = 0;
  Error error = Error::None;
};

// The 12-byte size field: octal (above), or GNU base-256 when the first
// byte's top bit is set (big-endian two's complement in the remaining 95
// bits; values beyond 64 bits read as the largest size).
SizeField ParseSizeField(ConstByteSpan field);

struct TarMember {
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t headerOffset = 0;  // offset of the member's header in the image; its data follow it
};

// A link entry's target: the pax "linkpath" record, a GNU long link name
// ('K'), or the header's link name field, in that order.
struct TarLink {
  LinkKind kind = LinkKind::Hard;
  std::string target;
  bool targetUnreadable = false;  // too long to keep, cut short, or holding a zero byte: `target` empty
};

class TarVisitor {
 public:
  virtual ~TarVisitor() = default;
  virtual Status BeginMember(const TarMember& member) = 0;
  virtual Status MemberData(ConstByteSpan bytes) = 0;
  virtual Status EndMember() = 0;
  // A GNU sparse file, which the walk steps over whole: its stored bytes are
  // the file's data regions without the holes between them, so they are not
  // the file's contents.
  virtual void SparseMember(const TarMember& member) = 0;
  // A file whose name cannot be read whole (a GNU long name or pax "path"
  // record too long to keep, or pax records that do not parse): stepped
  // over, since no other name is its own. `member.name` is empty.
  virtual void UnreadableMember(const TarMember& member) = 0;
  // A hard or symbolic link. It brings no data: a hard link has its
  // target's contents, and any data stored after it are stepped over.
  // `member.size` is 0.
  virtual Status LinkMember(const TarMember& member, const TarLink& link) = 0;
  // A pax extended header, at `offset`, whose records do not parse and
  // that holds no "path" record: the records that did not parse are
  // ignored, and the member after it has the name its own header gives.
  virtual void MalformedPaxHeader(std::uint64_t offset) = 0;
};

// Feed() the decompressed bytes in any chunking, then Finish(). The walk
// ends at a header block of 512 zero bytes or at the end of the data.
// Regular files are members, empty ones too (Begin and End with no data).
// Folder entries (a name ending in '/') are skipped whatever their size:
// their data are stepped over. Links, devices and FIFOs carry no data
// whatever their size field says, and are not members; only a hard link
// with a pax header of its own may carry data (pax writers can store a
// linked file's contents), and then it is stepped over. Pax ('x', 'g')
// and GNU long-name/link ('L', 'K') records are metadata, not members: a
// GNU long name or a pax "path" record names the member that follows it,
// and a pax "size" record gives its size. GNU sparse members (type 'S', or
// marked by pax "GNU.sparse." records) are reported and stepped over.
class TarWalker {
 public:
  // A header whose declared size alone would take the image past
  // `imageLimit` fails at once, before any of its data are read.
  TarWalker(TarVisitor& visitor, std::uint64_t imageLimit) : visitor_(visitor), imageLimit_(imageLimit) {}
  Status Feed(ConstByteSpan bytes);
  // The data has ended: fails when a header or member was cut short.
  Status Finish();

 private:
  // Skip: data stepped over (folder entries, sparse members, metadata
  // records that name nothing); SparseExtension: a GNU sparse header's
  // extension blocks.
  enum class State { Header, SparseExtension, Data, Skip, Metadata, Padding, Ended };
  Status ParseHeader();
  Status ParseMetadataHeader(char type);
  Status ParseMemberHeader(char type);
  // Clears what the metadata records said, once their member has taken it.
  void ForgetNextFacts();
  // The member's data, if any, passed over: the state after it.
  void StepOver();
  void StartSparse(char type, std::uint64_t size, const PaxFacts& pax);
  Status EmptyMember(char type, const std::string& name);
  // Each takes what its state reads from the front of `bytes`: a header
  // block, a member's or record's data, the padding after it.
  Status FeedHeader(ConstByteSpan& bytes);
  Status FeedData(ConstByteSpan& bytes);
  void FeedPadding(ConstByteSpan& bytes);
  // Data bytes to where the state sends them: the visitor, the pax records, a long name.
  Status TakeData(ConstByteSpan chunk);
  Status ReadSize(const std::string& name, std::uint64_t& size) const;
  void BeginMetadata(char type);
  void FinishMetadata();
  void AfterData();
  std::string HeaderName() const;
  TarLink LinkOf(char type) const;
  Status CheckLimit(const std::string& name, std::uint64_t size) const;

  TarVisitor& visitor_;
  std::uint64_t imageLimit_;
  State state_ = State::Header;
  std::array<std::uint8_t, TarHeader::kBlockSize> header_{};
  std::size_t headerFill_ = 0;
  std::uint64_t remaining_ = 0;  // data bytes left in the current member or record
  std::uint64_t padding_ = 0;
  std::uint64_t position_ = 0;   // bytes of the image consumed so far
  std::uint64_t headerOffset_ = 0;
  std::string currentMember_;    // for messages; empty in a metadata record

  // The metadata record being read.
  char metadataType_ = 0;
  std::string longName_;         // the body of a GNU long-name or long-link record (capped)
  bool longNameOverflow_ = false;
  PaxRecords paxRecords_;

  // What metadata records said about the next member.
  std::string nextLongName_;
  bool nextLongNameUnreadable_ = false;  // a GNU long name over the cap
  std::string nextLongLink_;             // a GNU long link target ('K')
  bool nextLongLinkUnreadable_ = false;
  PaxFacts nextPax_;
  bool nextHasPax_ = false;              // a pax 'x' header came for it
};

}  // namespace changetocon
