#include "Changetocon/pipeline/UnpackBuffers.h"

#include <map>
#include <optional>

#include "Changetocon/pipeline/ExtractMembers.h"
#include "Changetocon/read/Gunzip.h"
#include "Changetocon/read/TarWalker.h"

namespace changetocon {

namespace {

std::string Spelled(const std::vector<std::string_view>& parts) {
  std::string spelled;
  for (const std::string_view part : parts) spelled.append(spelled.empty() ? "" : "/").append(part);
  return spelled;
}

class MemberCollector final : public TarVisitor {
 public:
  MemberCollector(std::vector<UnpackedFile>& files, Diagnostics& diagnostics) : files_(files), diagnostics_(diagnostics) {}

  Status BeginMember(const TarMember& member) override {
    current_.reset();
    if (IsUnsafeMemberName(member.name)) {
      diagnostics_.Warn(WarningKind::UnsafeMemberName, member.name);
      return Status::Ok();
    }
    const std::vector<std::string_view> parts = NameParts(member.name);
    if (parts.empty()) {
      diagnostics_.Warn(WarningKind::MemberNotWritten, member.name);
      return Status::Ok();
    }
    if (const std::optional<RefusedName> refused = RefusedMemberName(member.name)) {
      diagnostics_.Warn(Warning{.kind = WarningKind::MemberNameRefused,
                                .member = member.name,
                                .other = std::string(refused->part),
                                .nameFault = refused->refusal.fault,
                                .character = refused->refusal.character});
      return Status::Ok();
    }
    std::string name = Spelled(parts);
    if (name == kTarCopyName) {
      diagnostics_.Warn(Warning{.kind = WarningKind::MemberReplaced, .member = member.name});
      return Status::Ok();
    }
    const auto [found, added] = byName_.try_emplace(name, Entry{files_.size(), member.name});
    if (added) {
      files_.push_back(UnpackedFile{.name = std::move(name)});
    } else {
      diagnostics_.Warn(Warning{.kind = WarningKind::MemberReplaced, .member = found->second.member, .other = member.name});
      found->second.member = member.name;
      files_[found->second.index].bytes.clear();
    }
    current_ = found->second.index;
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
  }

  void UnreadableMember(const TarMember& member) override {
    diagnostics_.Warn(Warning{.kind = WarningKind::MemberNameUnreadable, .offset = member.headerOffset});
  }

 private:
  struct Entry {
    std::size_t index;   // in files_
    std::string member;  // the member that has the name last
  };
  std::vector<UnpackedFile>& files_;
  Diagnostics& diagnostics_;
  std::map<std::string, Entry> byName_;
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
