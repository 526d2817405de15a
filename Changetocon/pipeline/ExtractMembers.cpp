#include "Changetocon/pipeline/ExtractMembers.h"

#include <cctype>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Changetocon/core/PathText.h"

#include "Changetocon/read/Gunzip.h"
#include "Changetocon/read/TarWalker.h"

namespace changetocon {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Windows opens these names as devices in every folder, whatever the extension.
bool IsDeviceName(std::string_view part) {
  std::string stem(part.substr(0, part.find('.')));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
         stem[3] <= '9';
}
#endif

}  // namespace

bool IsUnsafeMemberName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;  // a drive letter
#ifdef _WIN32
  // "a.txt:b" would write into a hidden stream of another file.
  if (name.find(':') != std::string_view::npos) return true;
#endif
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = name.find_first_of("/\\", start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? name.npos : end - start);
    if (part == "..") return true;
#ifdef _WIN32
    if (IsDeviceName(part)) return true;
#endif
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

namespace {

// The parts of a member's name: folders, then the file. Empty and "."
// parts name no folder of their own and are left out.
std::vector<std::string_view> NameParts(std::string_view name) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find_first_of(kSeparators, start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? name.npos : end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // A name that ends in a separator or in "." names a folder, not a file.
  const std::size_t last = name.find_last_of(kSeparators);
  const std::string_view tail = last == std::string_view::npos ? name : name.substr(last + 1);
  if (tail.empty() || tail == ".") parts.clear();
  return parts;
}

StagedOutputs::Name NativeName(std::string_view part) {
  const std::u8string utf8(part.begin(), part.end());
  return fs::path(utf8).native();
}

// Longer parts than file systems take (255 bytes on Linux, 255 UTF-16 units on Windows).
constexpr std::size_t kLongestPart = 255;
// Member names longer or deeper than these are skipped: no path a program
// can open is longer (PATH_MAX is 4096 on Linux), and a member buried
// deeper than a tree anyone makes by hand only costs folders and time.
constexpr std::size_t kLongestMemberName = 4096;
constexpr std::size_t kDeepestMember = 256;  // folders above the file

// Writes each member's bytes to its own staged file, in folders made for it
// inside the target folder and never through a link.
class MemberExtractor final : public TarVisitor {
 public:
  MemberExtractor(std::size_t root, StagedOutputs& outputs, Diagnostics& diagnostics)
      : root_(root), outputs_(outputs), diagnostics_(diagnostics) {
    files_.emplace(Key(root, NativeName(kTarCopyName)), std::string());
  }

  Status BeginMember(const TarMember& member) override {
    handle_.reset();
    if (IsUnsafeMemberName(member.name)) {
      diagnostics_.Warn(WarningKind::UnsafeMemberName, member.name);
      return Status::Ok();
    }
    if (member.name.size() > kLongestMemberName) return Skip(member.name, ENAMETOOLONG);
    const std::vector<std::string_view> parts = NameParts(member.name);
    if (parts.empty()) {
      diagnostics_.Warn(WarningKind::MemberNotWritten, member.name);
      return Status::Ok();
    }
    if (parts.size() - 1 > kDeepestMember) return Skip(member.name, ENAMETOOLONG);
    for (std::string_view part : parts) {
      if (NativeName(part).size() > kLongestPart) return Skip(member.name, ENAMETOOLONG);
    }
    std::size_t folder = root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      const StagedOutputs::Name name = NativeName(parts[i]);
      // A file of this unpack (another member, the tar copy) has the name.
      if (files_.contains(Key(folder, name))) return Skip(member.name, ENOTDIR);
      const std::size_t parent = folder;
      if (Status opened = outputs_.Subfolder(parent, name, member.name, folder); !opened.ok())
        return NameTooLong(opened, member.name);
      folders_.insert(Key(parent, name));
    }
    const StagedOutputs::Name name = NativeName(parts.back());
    // A folder of this unpack has the name.
    if (folders_.contains(Key(folder, name))) return Skip(member.name, EISDIR);
    std::size_t handle = 0;
    if (Status opened = outputs_.OpenIn(folder, name, member.name, handle); !opened.ok())
      return NameTooLong(opened, member.name);
    // The last member of a name is the one left; the earlier one is lost,
    // and so is a member named like the tar copy, which comes last.
    const auto [found, added] = files_.try_emplace(Key(folder, name), member.name);
    if (!added) {
      if (found->second.empty()) {
        diagnostics_.Warn(WarningKind::MemberReplaced, member.name);
      } else {
        diagnostics_.Warn(Warning{.kind = WarningKind::MemberReplaced, .member = found->second, .other = member.name});
        found->second = member.name;
      }
    }
    handle_ = handle;
    return Status::Ok();
  }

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
    diagnostics_.Warn(WarningKind::SparseMemberSkipped, member.name);
  }

  void UnreadableMember(const TarMember& member) override {
    diagnostics_.Warn(Warning{.kind = WarningKind::MemberNameUnreadable, .offset = member.headerOffset});
  }

 private:
  // A part the file system finds too long is skipped like an unsafe name;
  // every other failure to create a member's file fails the unpack.
  Status NameTooLong(Status status, const std::string& member) {
    if (outputs_.lastError() != ENAMETOOLONG) return status;
    diagnostics_.Warn(Warning{.kind = WarningKind::MemberNotWritten,
                              .member = member,
                              .osError = status.problem().osError,
                              .osReason = status.problem().osReason});
    return Status::Ok();
  }

  // A name in a folder of the unpack, as the file system compares names.
  using NameKey = std::pair<std::size_t, StagedOutputs::Name>;
  static NameKey Key(std::size_t folder, const StagedOutputs::Name& name) { return {folder, SameFileKey(name)}; }

  Status Skip(const std::string& member, int error) {
    diagnostics_.Warn(
        Warning{.kind = WarningKind::MemberNotWritten, .member = member, .osError = error, .osReason = OsErrorText(error)});
    return Status::Ok();
  }

  std::size_t root_;
  StagedOutputs& outputs_;
  Diagnostics& diagnostics_;
  std::optional<std::size_t> handle_;
  std::map<NameKey, std::string> files_;  // -> the member that has it (empty: the tar copy)
  std::set<NameKey> folders_;             // folders members go into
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
  MemberExtractor extractor(root, outputs, diagnostics);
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
