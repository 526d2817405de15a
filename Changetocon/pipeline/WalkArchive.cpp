#include "Changetocon/pipeline/WalkArchive.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "Changetocon/pipeline/ConvertMembers.h"
#include "Changetocon/read/Gunzip.h"
#include "Changetocon/core/LargeBuffer.h"
#include "Changetocon/read/LinkTargets.h"
#include "Changetocon/read/TarWalker.h"

namespace changetocon {

namespace {

// The kinds whose bytes a listing's counts or failures come from: every
// kind with a converter. The others are written as stored, so their bytes
// tell a listing nothing.
bool FeedsCounts(MemberKind kind) { return HasConverter(kind); }

// Stores each member of a known kind in its slot and runs the driver after it.
class MemberStore final : public TarVisitor {
 public:
  // `image` is the package inflated whole, which the walk then reads: each
  // member is lent to its slot as a view into it. Without one (a streamed
  // package) each member is copied into a buffer of its own as it comes,
  // and a hard link's target, long gone, is read again with `reread`.
  MemberStore(WalkedPackage& package, const ConvertOptions& tables, WalkPurpose purpose,
              std::shared_ptr<LargeBuffer> image, ImageRereader& reread)
      : package_(package), tables_(tables), purpose_(purpose), image_(std::move(image)), reread_(reread) {}

  // The converter failure the walk went on past, when listing.
  const Status& failure() const { return failure_; }
  // How many members were listed when that failure came; all of them when none did.
  std::size_t listedBeforeFailure() const { return failure_.ok() ? package_.members.size() : listedBeforeFailure_; }

  Status BeginMember(const TarMember& member) override {
    targets_.Remember(member.name, {.headerOffset = member.headerOffset, .size = member.size});
    return Begin(member);
  }

  // A hard link is taken as if its target's bytes were stored under its
  // own name; a symbolic link has no bytes to take.
  Status LinkMember(const TarMember& member, const TarLink& link) override {
    const MemberListing listing{.name = member.name, .headerOffset = member.headerOffset, .link = link.kind,
                                .linkTarget = link.target};
    const LinkTargets::Place* found =
        link.kind == LinkKind::Hard && !link.targetUnreadable ? targets_.Find(link.target) : nullptr;
    if (!found) {
      targets_.Forget(member.name);
      package_.members.push_back(listing);
      package_.members.back().linkUnresolved = link.kind == LinkKind::Hard;
      if (!failure_.ok()) return Status::Ok();
      if (link.kind == LinkKind::Hard) {
        package_.diagnostics.Warn(Warning{.kind = WarningKind::LinkTargetMissing, .member = member.name, .other = link.target});
      } else if (SlotForMemberName(member.name)) {
        // One named as a member the conversion takes is missed: say so.
        package_.diagnostics.Warn(Warning{.kind = WarningKind::SymbolicLinkSkipped, .member = member.name, .other = link.target});
      }
      return Status::Ok();
    }
    if (LinkTargets::SameName(member.name, link.target)) {  // the name keeps its contents: nothing new
      package_.members.push_back(listing);
      package_.members.back().size = found->size;
      return Status::Ok();
    }
    const LinkTargets::Place place = *found;
    targets_.Remember(member.name, place);
    Status begun = Begin(TarMember{.name = member.name, .size = place.size, .headerOffset = member.headerOffset});
    package_.members.back().link = LinkKind::Hard;
    package_.members.back().linkTarget = link.target;
    if (!begun.ok()) return begun;
    if (collecting_ && keepBytes_ && place.size > 0) {
      const std::uint64_t at = place.headerOffset + TarHeader::kBlockSize;
      if (image_) {
        if (Status passed = MemberData(image_->span().subspan(at, place.size)); !passed.ok()) return passed;
      } else if (Status read = reread_.Read(at, place.size, [this](ConstByteSpan bytes) { return MemberData(bytes); });
                 !read.ok()) {
        if (read.problem().member.empty()) read.problem().member = member.name;
        return read;
      }
    }
    return EndMember();
  }

  void MalformedPaxHeader(std::uint64_t offset) override {
    if (failure_.ok()) package_.diagnostics.Warn(Warning{.kind = WarningKind::MalformedPaxHeader, .offset = offset});
  }

 private:
  Status Begin(const TarMember& member) {
    collecting_.reset();
    const std::optional<Slot> slot = SlotForMemberName(member.name);
    MemberListing listing{.name = member.name, .size = member.size, .headerOffset = member.headerOffset};
    if (slot) {
      listing.kind = *slot;
      listing.outputExtension = std::string(OutputExtension(*slot));
    }
    // An empty file takes no slot: a later member of its kind is the one stored.
    listing.empty = member.size == 0;
    if (slot && !listing.empty) {
      bool& seen = seen_[static_cast<std::size_t>(*slot)];
      listing.duplicate = seen;
      listing.beforeRowTable =
          !seen && KindRow(*slot).needsRowTable && !seen_[static_cast<std::size_t>(Slot::RowTable)];
      seen = true;
      if (failure_.ok()) {
        if (listing.duplicate) {
          package_.diagnostics.Warn(WarningKind::DuplicateMember, member.name);
        } else {
          if (listing.beforeRowTable) package_.diagnostics.Warn(WarningKind::MemberBeforeRowTable, member.name);
          collecting_ = slot;
          // A listing counts rows and records; the members it takes no
          // count from are stepped over, so a large one costs no memory.
          keepBytes_ = purpose_ != WalkPurpose::List || FeedsCounts(*slot);
          buffer_.clear();
          view_ = {};
          if (!image_ && keepBytes_) Reserve(member);
          name_ = member.name;
        }
      }
    }
    package_.members.push_back(std::move(listing));
    return Status::Ok();
  }

 public:
  Status MemberData(ConstByteSpan bytes) override {
    if (!collecting_ || !keepBytes_) return Status::Ok();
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
    Status converted = ConvertMembers(package_.slots, tables_, package_.diagnostics);
    if (!converted.ok() && converted.problem().member.empty()) converted.problem().member = name_;
    return GoOnWhenListing(std::move(converted));
  }

  void SparseMember(const TarMember& member) override {
    targets_.Forget(member.name);
    package_.members.push_back(MemberListing{.name = member.name, .size = member.size, .sparse = true});
    if (failure_.ok()) package_.diagnostics.Warn(WarningKind::SparseMemberSkipped, member.name);
  }

  void UnreadableMember(const TarMember& member) override {
    package_.members.push_back(MemberListing{
        .size = member.size, .unreadableName = true, .headerOffset = member.headerOffset});
    if (failure_.ok())
      package_.diagnostics.Warn(Warning{.kind = WarningKind::MemberNameUnreadable, .offset = member.headerOffset});
  }

 private:
  // A listing shows every member even after a converter failed: the
  // failure is kept for the end, and nothing more is stored.
  Status GoOnWhenListing(Status status) {
    if (status.ok() || purpose_ != WalkPurpose::List) return status;
    failure_ = std::move(status);
    listedBeforeFailure_ = package_.members.size();
    return Status::Ok();
  }

  // A member's buffer is reserved at its declared size, so that it is
  // filled without being moved: growing by doubling copies the bytes again
  // at every step and touches nearly twice the memory. The walk has already
  // refused a size that passes the image limit; a reservation the data
  // never fill takes address space, and memory only as the bytes come.
  void Reserve(const TarMember& member) {
    try {
      buffer_.reserve(static_cast<std::size_t>(member.size));
      AdviseLargePages(buffer_);
    } catch (const std::bad_alloc&) {
      // A claim too large to reserve is not yet a failure: the buffer
      // grows as the bytes come, and fails only if they do come.
    } catch (const std::length_error&) {
    }
  }

  WalkedPackage& package_;
  ConvertOptions tables_;
  WalkPurpose purpose_;
  const std::shared_ptr<LargeBuffer> image_;
  ImageRereader& reread_;
  LinkTargets targets_;
  Status failure_;
  std::size_t listedBeforeFailure_ = 0;
  std::array<bool, kSlotCount> seen_{};
  std::optional<Slot> collecting_;
  bool keepBytes_ = true;  // the collected member's bytes are kept, not only its place
  std::vector<std::uint8_t> buffer_;
  ByteSpan view_;  // the member's bytes in image_, while they come from there
  std::string name_;
};

// A member whose kind's converter left nothing to write (a control table
// that made no ".dst") is listed as such. A slot's state is final once its
// own converter has run; members listed after a failure were not stored.
void NoteMembersWithoutOutput(WalkedPackage& package, std::size_t stored) {
  for (std::size_t i = 0; i < stored && i < package.members.size(); ++i) {
    MemberListing& listing = package.members[i];
    if (!listing.kind || listing.duplicate || listing.sparse || listing.empty) continue;
    listing.noOutput = !package.slots[*listing.kind].filled;
  }
}

}  // namespace

Status WalkArchive(ByteSource& source, const ConvertOptions& tables, const EngineOptions& options, WalkedPackage& package,
                   WalkPurpose purpose) {
  // Packages up to the one-call limit are inflated whole, several times
  // faster than streamed, and their members are lent to the slots from the
  // image; any other package is streamed, and its members copied. A
  // listing always streams: it keeps only the members its counts need.
  const std::shared_ptr<LargeBuffer> image =
      purpose == WalkPurpose::List ? nullptr
                                   : InflatePackageWhole(source, std::min(options.imageLimit, options.wholeInflateLimit));
  ImageRereader reread(source, options.imageLimit);
  MemberStore store(package, tables, purpose, image, reread);
  TarWalker walker(store, options.imageLimit);
  Status status;
  if (image) {
    package.imageLength = image->size();
    status = walker.Feed(image->span());
  } else {
    status = GunzipStream(
        source, options.imageLimit,
        [&](ConstByteSpan chunk) {
          reread.Saw(chunk);
          return walker.Feed(chunk);
        },
        package.imageLength, package.diagnostics);
  }
  if (status.ok()) status = walker.Finish();
  if (status.ok()) {
    NoteMembersWithoutOutput(package, store.listedBeforeFailure());
    status = store.failure();
  }
  if (!status.ok() && status.problem().file.empty()) status.problem().file = source.label();
  for (Warning& warning : package.diagnostics.warnings()) warning.file = source.label();
  return status;
}

}  // namespace changetocon
