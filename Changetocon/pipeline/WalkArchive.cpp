#include "Changetocon/pipeline/WalkArchive.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>

#include "Changetocon/pipeline/ConvertMembers.h"
#include "Changetocon/pipeline/Gunzip.h"
#include "Changetocon/core/LargeBuffer.h"
#include "Changetocon/pipeline/TarWalker.h"

namespace changetocon {

namespace {

// A member's buffer is reserved at its declared size, so that it is filled
// without being moved: growing by doubling copies the bytes again at every
// step and touches nearly twice the memory. The size is only a claim until
// the bytes arrive, so the claim is capped by what the image limit still
// allows; a reservation the data never fills takes address space, and
// memory only as the bytes come.
std::uint64_t Reservation(const TarMember& member, std::uint64_t imageLimit) {
  const std::uint64_t dataOffset = member.headerOffset + TarHeader::kBlockSize;
  return std::min(member.size, imageLimit > dataOffset ? imageLimit - dataOffset : 0);
}

// Stores each member of a known kind in its slot and runs the driver after it.
class MemberStore final : public TarVisitor {
 public:
  // Once `image` holds the package inflated whole, the walk reads only
  // it, and members are lent to their slots as views into it instead of
  // being copied out.
  MemberStore(WalkedPackage& package, int flags, std::uint64_t imageLimit,
              const std::shared_ptr<LargeBuffer>& image)
      : package_(package), flags_(flags), imageLimit_(imageLimit), image_(image) {}

  Status BeginMember(const TarMember& member) override {
    collecting_.reset();
    const std::optional<Slot> slot = SlotForMemberName(member.name);
    MemberListing listing{member.name, member.size, std::nullopt, false};
    if (slot) {
      listing.outputExtension = std::string(OutputExtension(*slot));
      bool& seen = seen_[static_cast<std::size_t>(*slot)];
      if (seen) {
        listing.duplicate = true;
        package_.diagnostics.Warn(WarningKind::DuplicateMember, member.name);
      } else {
        seen = true;
        collecting_ = slot;
        buffer_.clear();
        view_ = {};
        if (!image_) Reserve(member);
        name_ = member.name;
        const bool patchesRows =
            *slot == Slot::YarnCarriers || *slot == Slot::RowParameters || *slot == Slot::ControlTable;
        if (patchesRows && !seen_[static_cast<std::size_t>(Slot::RowTable)])
          package_.diagnostics.Warn(WarningKind::MemberBeforeRowTable, member.name);
      }
    }
    package_.members.push_back(std::move(listing));
    return Status::Ok();
  }

  Status MemberData(ConstByteSpan bytes) override {
    if (!collecting_) return Status::Ok();
    if (!image_) {
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    } else if (view_.empty()) {
      const auto at = static_cast<std::size_t>(bytes.data() - image_->data());
      view_ = image_->span().subspan(at, bytes.size());
    } else {
      // A member's bytes come in order, each piece right after the last.
      view_ = ByteSpan(view_.data(), view_.size() + bytes.size());
    }
    return Status::Ok();
  }

  Status EndMember() override {
    if (!collecting_) return Status::Ok();
    StoreMember(package_.slots, *collecting_, name_,
                !view_.empty() ? MemberBytes::View(image_, view_) : MemberBytes(std::move(buffer_)));
    buffer_ = {};
    view_ = {};
    collecting_.reset();
    Status converted = ConvertMembers(package_.slots, flags_, package_.diagnostics);
    if (!converted.ok() && converted.problem().member.empty()) converted.problem().member = name_;
    return converted;
  }

 private:
  void Reserve(const TarMember& member) {
    try {
      buffer_.reserve(static_cast<std::size_t>(Reservation(member, imageLimit_)));
      AdviseLargePages(buffer_);
    } catch (const std::bad_alloc&) {
      // A claim too large to reserve is not yet a failure: the buffer
      // grows as the bytes come, and fails only if they do come.
    }
  }

  WalkedPackage& package_;
  int flags_;
  std::uint64_t imageLimit_;
  const std::shared_ptr<LargeBuffer>& image_;
  std::array<bool, kSlotCount> seen_{};
  std::optional<Slot> collecting_;
  std::vector<std::uint8_t> buffer_;
  ByteSpan view_;  // the member's bytes in image_, while they come from there
  std::string name_;
};

}  // namespace

Status WalkArchive(ByteSource& source, int flags, const EngineOptions& options, WalkedPackage& package) {
  std::shared_ptr<LargeBuffer> image;
  MemberStore store(package, flags, options.imageLimit, image);
  TarWalker walker(store);
  Status status = GunzipPackage(
      source, options.imageLimit, options.wholeInflateLimit,
      [&walker](ConstByteSpan chunk) { return walker.Feed(chunk); }, package.imageLength, image);
  if (status.ok()) status = walker.Finish();
  if (!status.ok() && status.problem().file.empty()) status.problem().file = source.label();
  for (Warning& warning : package.diagnostics.warnings()) warning.file = source.label();
  return status;
}

}  // namespace changetocon
