// Walks a tar archive as its bytes arrive, without holding the archive:
// headers are parsed block by block and member data is passed through.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"

namespace changetocon {

// Tar header layout: only these fields are read.
namespace TarHeader {
inline constexpr std::size_t kBlockSize = 512;
inline constexpr std::size_t name = 0;
inline constexpr std::size_t nameSize = 100;
inline constexpr std::size_t size = 124;
inline constexpr std::size_t sizeSize = 12;
inline constexpr std::size_t typeFlag = 156;
inline constexpr std::size_t magic = 257;  // "ustar\0" for POSIX ustar and pax
inline constexpr std::size_t prefix = 345;
inline constexpr std::size_t prefixSize = 155;
}  // namespace TarHeader

// The size field: octal ASCII digits with spaces and zero bytes skipped
// wherever they stand; any other byte counts as a digit (byte - '0'), in
// 32-bit arithmetic, as the package writer's reader always did.
std::int32_t ParseOctalField(ConstByteSpan field);

struct TarMember {
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t headerOffset = 0;  // offset of the member's header in the image
  char type = '0';
};

class TarVisitor {
 public:
  virtual ~TarVisitor() = default;
  virtual Status BeginMember(const TarMember& member) = 0;
  virtual Status MemberData(ConstByteSpan bytes) = 0;
  virtual Status EndMember() = 0;
};

// Feed() the decompressed bytes in any chunking, then Finish(). The walk
// ends at a header block of 512 zero bytes or at the end of the data.
// Members of size 0 are skipped. Pax ('x', 'g') and GNU long-name/link
// ('L', 'K') records are metadata, not members: a GNU long name or a pax
// "path" record names the member that follows it.
class TarWalker {
 public:
  explicit TarWalker(TarVisitor& visitor) : visitor_(visitor) {}
  Status Feed(ConstByteSpan bytes);
  // The data has ended: fails when a header or member was cut short.
  Status Finish();
  bool ended() const { return state_ == State::Ended; }

 private:
  enum class State { Header, Data, Metadata, Padding, Ended };
  Status ParseHeader();
  void FinishMetadata();
  std::string MemberName() const;

  TarVisitor& visitor_;
  State state_ = State::Header;
  std::array<std::uint8_t, TarHeader::kBlockSize> header_{};
  std::size_t headerFill_ = 0;
  std::uint64_t remaining_ = 0;  // data bytes left in the current member or record
  std::uint64_t padding_ = 0;
  std::uint64_t position_ = 0;   // bytes of the image consumed so far
  std::uint64_t headerOffset_ = 0;
  char metadataType_ = 0;
  std::string metadata_;         // the body of the current metadata record (capped)
  bool metadataOverflow_ = false;
  std::string pendingName_;      // long name for the next member
  std::string currentMember_;
};

}  // namespace changetocon
