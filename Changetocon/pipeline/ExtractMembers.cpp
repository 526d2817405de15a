#include "Changetocon/pipeline/ExtractMembers.h"

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Changetocon/core/MemberNameText.h"
#include "Changetocon/core/PathText.h"

#include "Changetocon/read/Gunzip.h"
#include "Changetocon/read/LinkTargets.h"
#include "Changetocon/read/TarWalker.h"
#include "Changetocon/write/RunFiles.h"
#include "Changetocon/write/FolderCase.h"
#include "Changetocon/write/OutputNames.h"

namespace changetocon {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool IsUnsafeMemberName(std::string_view name) {
  if (name.empty() || IsSeparator(name.front())) return true;
  // A drive and its root ("C:\x", "C:/x"); "C:x" is a name with a colon,
  // which the name rule refuses (RefusedNamePart).
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (name.size() >= 3 && isLetter(name[0]) && name[1] == ':' && IsSeparator(name[2])) return true;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = name.find_first_of(kNameSeparators, start);
    if (name.substr(start, end == std::string_view::npos ? name.npos : end - start) == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

std::vector<std::string_view> NameParts(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find_first_of(kNameSeparators, start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? name.npos : end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // A name that ends in a separator or in "." names a folder, not a file.
  const std::size_t last = name.find_last_of(kNameSeparators);
  const std::string_view tail = last == std::string_view::npos ? name : name.substr(last + 1);
  if (tail.empty() || tail == ".") parts.clear();
  return parts;
}

std::string JoinedParts(const std::vector<std::string_view>& parts) {
  std::string spelled;
  for (const std::string_view part : parts) spelled.append(spelled.empty() ? "" : "/").append(part);
  return spelled;
}

Warning RefusedNameWarning(const std::string& member, const RefusedName& refused) {
  return Warning{.kind = WarningKind::MemberNameRefused,
                 .member = member,
                 .other = std::string(refused.part),
                 .nameFault = refused.refusal.fault,
                 .character = refused.refusal.character};
}

std::optional<RefusedName> RefusedMemberName(std::string_view name) {
  for (const std::string_view part : NameParts(name)) {
    if (const NameRefusal refusal = RefusedNamePart(part); refusal.fault != NameFault::None)
      return RefusedName{part, refusal};
    // A lock file of a dead run is read as a journal, which finishes its
    // moves: a package never plants one, nor a run's file it would move.
    if (!TagOfRunFile(PathFromUtf8(std::string(part)).native()).empty())
      return RefusedName{part, NameRefusal{NameFault::ToolsOwnName, 0}};
  }
  return std::nullopt;
}

namespace {

StagedOutputs::Name NativeName(std::string_view part) { return PathFromUtf8(std::string(part)).native(); }

// Longer parts than file systems take (255 bytes on Linux, 255 UTF-16 units on Windows).
constexpr std::size_t kLongestPart = 255;
// Member names longer or deeper than these are skipped: no path a program
// can open is longer (PATH_MAX is 4096 on Linux), and a member buried
// deeper than a tree anyone makes by hand only costs folders and time.
constexpr std::size_t kLongestMemberName = 4096;
constexpr std::size_t kDeepestMember = 256;  // folders above the file

// Writes each member's bytes to its own staged file, in folders made for it
// inside the target folder and never through a link. Names are compared as
// the target folder compares them (`names`): where "a.txt" and "A.TXT" are
// one file, the later member replaces the earlier one under the earlier's
// name and a warning says so, as for equal names. A hard link is staged as
// a second name of the output that holds its target's contents (a hard
// link where the volume takes one, else a copy of that output), and so
// only ever has contents this unpack wrote; a symbolic link is never made.
class MemberExtractor final : public TarVisitor {
 public:
  MemberExtractor(std::size_t root, NameCase names, StagedOutputs& outputs, Diagnostics& diagnostics)
      : root_(root), names_(names), outputs_(outputs), diagnostics_(diagnostics) {
    files_.emplace(Key(root, NativeName(kTarCopyName)), File{NativeName(kTarCopyName), std::string(), std::string(kTarCopyName)});
  }

  Status BeginMember(const TarMember& member) override {
    Status opened = Open(member);
    targets_.Remember(member.name, {.headerOffset = member.headerOffset, .size = member.size, .usable = handle_.has_value()});
    if (handle_) contents_[member.headerOffset] = *handle_;
    return opened;
  }

  Status LinkMember(const TarMember& member, const TarLink& link) override {
    const auto warn = [&](WarningKind kind) {
      targets_.Forget(member.name);
      diagnostics_.Warn(Warning{.kind = kind, .member = member.name, .other = link.target});
      return Status::Ok();
    };
    if (link.kind == LinkKind::Symbolic) return warn(WarningKind::SymbolicLinkSkipped);
    const LinkTargets::Place* found = link.targetUnreadable ? nullptr : targets_.Find(link.target);
    if (!found) return warn(WarningKind::LinkTargetMissing);
    // The output that holds the contents: every one written stays staged
    // until the set is committed, a name's earlier contents too.
    const auto content = found->usable ? contents_.find(found->headerOffset) : contents_.end();
    if (content == contents_.end()) {
      // Its own name then has no written contents either: a link to it is not written.
      const LinkTargets::Place unwritten{.headerOffset = found->headerOffset, .size = found->size, .usable = false};
      warn(WarningKind::LinkTargetNotWritten);
      targets_.Remember(member.name, unwritten);
      return Status::Ok();
    }
    if (LinkTargets::SameName(member.name, link.target)) return Status::Ok();
    const LinkTargets::Place place = *found;
    Status opened = Open(TarMember{.name = member.name, .size = place.size, .headerOffset = member.headerOffset},
                         content->second);
    targets_.Remember(member.name, {.headerOffset = place.headerOffset, .size = place.size, .usable = handle_.has_value()});
    handle_.reset();  // staged whole, and closed
    return opened;
  }

  void MalformedPaxHeader(std::uint64_t offset) override {
    diagnostics_.Warn(Warning{.kind = WarningKind::MalformedPaxHeader, .offset = offset});
  }

 private:
  // With `linkOf`, the member is staged as a second name of that output.
  Status Open(const TarMember& member, std::optional<std::size_t> linkOf = std::nullopt) {
    handle_.reset();
    // The name's file is named by its text; warnings name the member as
    // the archive spells it, as a listing shows it.
    const std::optional<std::string> decoded = MemberNameText(member.name);
    if (!decoded) return NotText(member.name);
    const std::string& text = *decoded;
    if (IsUnsafeMemberName(text)) {
      diagnostics_.Warn(WarningKind::UnsafeMemberName, member.name);
      return Status::Ok();
    }
    if (text.size() > kLongestMemberName) return Skip(member.name, ENAMETOOLONG);
    const std::vector<std::string_view> parts = NameParts(text);
    if (parts.empty()) {
      diagnostics_.Warn(WarningKind::MemberNotWritten, member.name);
      return Status::Ok();
    }
    if (const std::optional<RefusedName> refused = RefusedMemberName(text)) {
      diagnostics_.Warn(RefusedNameWarning(member.name, *refused));
      return Status::Ok();
    }
    if (parts.size() - 1 > kDeepestMember) return Skip(member.name, ENAMETOOLONG);
    for (std::string_view part : parts) {
      if (NativeName(part).size() > kLongestPart) return Skip(member.name, ENAMETOOLONG);
    }
    std::size_t folder = root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      const StagedOutputs::Name name = NativeName(parts[i]);
      const NameKey key = Key(folder, name);
      // A file of this unpack (another member, the tar copy) has the name.
      if (files_.contains(key)) return Skip(member.name, ENOTDIR);
      // A folder already made for a name the folder takes as this one ("sub"
      // for "SUB") is that folder.
      if (const auto found = folders_.find(key); found != folders_.end()) {
        folder = found->second;
        continue;
      }
      const std::size_t parent = folder;
      if (Status opened = outputs_.Subfolder(parent, name, member.name, folder); !opened.ok())
        return NameRefused(opened, member.name, parent);
      folders_.emplace(key, folder);
    }
    StagedOutputs::Name name = NativeName(parts.back());
    const NameKey key = Key(folder, name);
    // A folder of this unpack has the name.
    if (folders_.contains(key)) return Skip(member.name, EISDIR);
    // The last member of a name is the one left; the earlier one is lost,
    // and so is a member named like the tar copy, which comes last. It is
    // written under the earlier one's name: one file, whatever the folder.
    const auto found = files_.find(key);
    if (found != files_.end()) name = found->second.name;
    std::size_t handle = 0;
    if (Status opened = linkOf ? outputs_.StageLinkTo(*linkOf, folder, name, member.name, handle)
                               : outputs_.OpenIn(folder, name, member.name, handle);
        !opened.ok())
      return NameRefused(opened, member.name, folder);
    if (found == files_.end()) {
      files_.emplace(key, File{name, member.name, JoinedParts(parts)});
    } else if (found->second.member.empty()) {
      diagnostics_.Warn(Warning{.kind = WarningKind::MemberReplaced,
                                .member = member.name,
                                .caseFolded = JoinedParts(parts) != found->second.spelled});
    } else {
      const std::string spelled = JoinedParts(parts);
      diagnostics_.Warn(Warning{.kind = WarningKind::MemberReplaced,
                                .member = found->second.member,
                                .other = member.name,
                                .caseFolded = spelled != found->second.spelled});
      found->second.member = member.name;
      found->second.spelled = spelled;
    }
    handle_ = handle;
    return Status::Ok();
  }

 public:
  Status MemberData(ConstByteSpan bytes) override {
    return handle_ ? outputs_.Write(*handle_, bytes) : Status::Ok();
  }

  Status EndMember() override {
    if (!handle_) return Status::Ok();
    const std::size_t handle = *handle_;
    handle_.reset();
    return outputs_.Close(handle);
  }

  void SparseMember(const TarMember& member) override {
    targets_.Remember(member.name, {.headerOffset = member.headerOffset, .size = member.size, .usable = false});
    diagnostics_.Warn(WarningKind::SparseMemberSkipped, member.name);
  }

  void UnreadableMember(const TarMember& member) override {
    diagnostics_.Warn(Warning{.kind = WarningKind::MemberNameUnreadable, .offset = member.headerOffset});
  }

 private:
  // A name the file system refuses (too long, or letters a FAT stick's
  // character set lacks) is skipped like an unsafe name; every other failure
  // to create a member's file fails the unpack. A refusal as EPERM or
  // EACCES (fusefat's answer to a name) is the name's only when the folder
  // takes a plain name.
  // Asked once per folder: a stick's character set refuses a whole
  // unpack's worth of names alike.
  bool TakesPlainNames(std::size_t folder) {
    const auto [found, added] = takesPlainNames_.try_emplace(folder, false);
    if (added) found->second = outputs_.TakesPlainNames(folder);
    return found->second;
  }

  Status NameRefused(Status status, const std::string& member, std::size_t folder) {
    const int error = outputs_.lastError();
    const bool refused = error == ENAMETOOLONG || error == EILSEQ || error == EINVAL ||
                         ((error == EPERM || error == EACCES) && TakesPlainNames(folder));
    if (!refused) return status;
    diagnostics_.Warn(Warning{.kind = WarningKind::MemberNotWritten,
                              .member = member,
                              .osError = status.problem().osError,
                              .osReason = status.problem().osReason});
    return Status::Ok();
  }

  // A name in a folder of the unpack, as the target folder compares names.
  using NameKey = std::pair<std::size_t, StagedOutputs::Name>;
  NameKey Key(std::size_t folder, const StagedOutputs::Name& name) const { return {folder, SameFileKey(name, names_)}; }

  // A name that is neither UTF-8 nor text in the code page names no file.
  Status NotText(const std::string& member) {
    Warning warning{.kind = WarningKind::MemberNotWritten, .member = member, .osError = EILSEQ,
                    .osReason = OsErrorText(EILSEQ)};
#ifdef _WIN32
    warning.count = NameCodePage();
#endif
    diagnostics_.Warn(std::move(warning));
    return Status::Ok();
  }

  Status Skip(const std::string& member, int error) {
    diagnostics_.Warn(
        Warning{.kind = WarningKind::MemberNotWritten, .member = member, .osError = error, .osReason = OsErrorText(error)});
    return Status::Ok();
  }

  struct File {
    StagedOutputs::Name name;  // as the first member (or the tar copy) spelled it
    std::string member;        // the member that has it last (empty: the tar copy)
    std::string spelled;       // that member's parts joined by '/': told from a name equal but for case
  };

  std::size_t root_;
  NameCase names_;
  StagedOutputs& outputs_;
  Diagnostics& diagnostics_;
  LinkTargets targets_;
  std::map<std::uint64_t, std::size_t> contents_;  // a written member's header offset -> its output
  std::optional<std::size_t> handle_;
  std::map<NameKey, File> files_;
  std::map<NameKey, std::size_t> folders_;  // folders members go into -> the writer's folder
  std::map<std::size_t, bool> takesPlainNames_;  // the writer's folder -> whether it takes a plain name
};

}  // namespace

Status ExtractMembers(ByteSource& source, std::uint64_t imageLimit, const fs::path& directory,
                      StagedOutputs& outputs, Diagnostics& diagnostics) {
  // The tar copy is staged first so that it can take every byte as it comes;
  // it is still put in place after the members.
  std::size_t tarCopy = 0;
  const fs::path tarPath = directory / fs::path(kTarCopyName);
  if (Status opened = outputs.Open(tarPath, tarCopy); !opened.ok()) return opened;
  outputs.CommitLast(tarCopy);
  std::size_t root = 0;
  if (Status opened = outputs.Folder(tarPath.parent_path(), root); !opened.ok())
    return opened;
  // Links are second names of outputs staged here, copied only where the
  // volume has no hard links: the copies count against the image limit.
  outputs.LimitLinkCopies(imageLimit);
  MemberExtractor extractor(root, FolderNameCase(tarPath.parent_path()), outputs, diagnostics);
  TarWalker walker(extractor, imageLimit);
  std::uint64_t imageLength = 0;
  Status status = GunzipStream(
      source, imageLimit,
      [&](ConstByteSpan chunk) {
        if (Status copied = outputs.Write(tarCopy, chunk); !copied.ok()) return copied;
        return walker.Feed(chunk);
      },
      imageLength, diagnostics);
  if (status.ok()) status = walker.Finish();
  if (status.ok()) status = outputs.Close(tarCopy);
  if (!status.ok() && status.problem().file.empty()) status.problem().file = source.label();
  for (Warning& warning : diagnostics.warnings()) warning.file = source.label();
  return status;
}

}  // namespace changetocon
