#include "Changetocon/pipeline/UnpackBuffers.h"

#include <map>
#include <optional>
#include <set>

#include "Changetocon/pipeline/ExtractMembers.h"
#include "Changetocon/read/Gunzip.h"
#include "Changetocon/read/TarWalker.h"

namespace changetocon {

namespace {

class MemberCollector final : public TarVisitor {
 public:
  MemberCollector(std::vector<UnpackedFile>& files, Diagnostics& diagnostics) : files_(files), diagnostics_(diagnostics) {}

  Status BeginMember(const TarMember& member) override {
    current_ = Take(member);
    return Status::Ok();
  }

  Status MemberData(ConstByteSpan bytes) override {
    if (current_) {
      std::vector<std::uint8_t>& into = files_[*current_].bytes;
      into.insert(into.end(), bytes.begin(), bytes.end());
    }
    return Status::Ok();
  }

  Status EndMember() override {
    current_.reset();
    return Status::Ok();
  }

  void SparseMember(const TarMember& member) override {
    diagnostics_.Warn(WarningKind::SparseMemberSkipped, member.name);
    NotTaken(member.name);
  }

  void UnreadableMember(const TarMember& member) override {
    diagnostics_.Warn(Warning{.kind = WarningKind::MemberNameUnreadable, .offset = member.headerOffset});
  }

  // A hard link holds the bytes its target's name holds at this point of
  // the archive, as unpacking into a folder gives it; a symbolic link is
  // never made.
  Status LinkMember(const TarMember& member, const TarLink& link) override {
    const auto warn = [&](WarningKind kind) {
      diagnostics_.Warn(Warning{.kind = kind, .member = member.name, .other = link.target});
      // A link to this name then finds no file, or one not written.
      if (std::optional<std::string> name = SpelledName(member.name)) {
        if (kind == WarningKind::LinkTargetNotWritten) {
          NotTaken(member.name);
        } else {
          notTaken_.erase(*name);
          noTarget_.insert(std::move(*name));
        }
      }
      return Status::Ok();
    };
    if (link.kind == LinkKind::Symbolic) return warn(WarningKind::SymbolicLinkSkipped);
    const std::optional<std::string> target = link.targetUnreadable ? std::nullopt : SpelledName(link.target);
    if (target && notTaken_.contains(*target)) return warn(WarningKind::LinkTargetNotWritten);
    const auto found = target && !noTarget_.contains(*target) ? byName_.find(*target) : byName_.end();
    if (found == byName_.end()) return warn(WarningKind::LinkTargetMissing);
    if (SpelledName(member.name) == target) return Status::Ok();
    // Take may grow files_; the target's entry is read after it, by index.
    if (const std::optional<std::size_t> index = Take(member)) files_[*index].bytes = files_[found->second.index].bytes;
    return Status::Ok();
  }

  void MalformedPaxHeader(std::uint64_t offset) override {
    diagnostics_.Warn(Warning{.kind = WarningKind::MalformedPaxHeader, .offset = offset});
  }

 private:
  struct Entry {
    std::size_t index;   // in files_
    std::string member;  // the member that has the name last
  };

  // The name a member's file takes, none when it has none.
  static std::optional<std::string> SpelledName(std::string_view member) {
    const std::vector<std::string_view> parts = NameParts(member);
    if (parts.empty()) return std::nullopt;
    return JoinedParts(parts);
  }

  // A name whose file is not made: a link to it is not made either.
  void NotTaken(std::string_view member) {
    if (std::optional<std::string> name = SpelledName(member)) {
      noTarget_.erase(*name);
      notTaken_.insert(std::move(*name));
    }
  }

  // The file `member` is unpacked into, emptied; none when its name is refused.
  std::optional<std::size_t> Take(const TarMember& member) {
    if (IsUnsafeMemberName(member.name)) {
      diagnostics_.Warn(WarningKind::UnsafeMemberName, member.name);
      NotTaken(member.name);
      return std::nullopt;
    }
    const std::vector<std::string_view> parts = NameParts(member.name);
    if (parts.empty()) {
      diagnostics_.Warn(WarningKind::MemberNotWritten, member.name);
      return std::nullopt;
    }
    if (const std::optional<RefusedName> refused = RefusedMemberName(member.name)) {
      diagnostics_.Warn(RefusedNameWarning(member.name, *refused));
      NotTaken(member.name);
      return std::nullopt;
    }
    std::string name = JoinedParts(parts);
    if (name == kTarCopyName) {
      diagnostics_.Warn(Warning{.kind = WarningKind::MemberReplaced, .member = member.name});
      return std::nullopt;
    }
    const auto [found, added] = byName_.try_emplace(name, Entry{files_.size(), member.name});
    if (added) {
      files_.push_back(UnpackedFile{.name = std::move(name)});
    } else {
      diagnostics_.Warn(Warning{.kind = WarningKind::MemberReplaced, .member = found->second.member, .other = member.name});
      found->second.member = member.name;
      files_[found->second.index].bytes.clear();
    }
    notTaken_.erase(found->first);
    noTarget_.erase(found->first);
    return found->second.index;
  }

  std::vector<UnpackedFile>& files_;
  Diagnostics& diagnostics_;
  std::map<std::string, Entry> byName_;
  std::set<std::string> notTaken_;  // names whose last member was not written
  std::set<std::string> noTarget_;  // names whose last member was a link that resolved to nothing
  std::optional<std::size_t> current_;
};

}  // namespace

Status UnpackIntoBuffers(ByteSource& source, std::uint64_t imageLimit, std::vector<UnpackedFile>& files,
                         Diagnostics& diagnostics) {
  std::vector<UnpackedFile> members;
  UnpackedFile tarCopy{.name = std::string(kTarCopyName)};
  MemberCollector collector(members, diagnostics);
  TarWalker walker(collector, imageLimit);
  std::uint64_t imageLength = 0;
  Status status = GunzipStream(
      source, imageLimit,
      [&](ConstByteSpan chunk) {
        tarCopy.bytes.insert(tarCopy.bytes.end(), chunk.begin(), chunk.end());
        return walker.Feed(chunk);
      },
      imageLength, diagnostics);
  if (status.ok()) status = walker.Finish();
  if (!status.ok() && status.problem().file.empty()) status.problem().file = source.label();
  for (Warning& warning : diagnostics.warnings()) warning.file = source.label();
  if (!status.ok()) return status;
  members.push_back(std::move(tarCopy));
  files = std::move(members);
  return status;
}

}  // namespace changetocon
