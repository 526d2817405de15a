#include "Changetocon/pipeline/ExtractMembers.h"

#include <cctype>
#include <optional>
#include <string>

#include "Changetocon/pipeline/Gunzip.h"
#include "Changetocon/pipeline/TarWalker.h"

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

fs::path MemberPath(const fs::path& directory, std::string_view name) {
  const std::u8string utf8(name.begin(), name.end());
  return directory / fs::path(utf8);
}

// Writes each member's bytes to its own staged file.
class MemberExtractor final : public TarVisitor {
 public:
  MemberExtractor(const fs::path& directory, StagedOutputs& outputs, Diagnostics& diagnostics)
      : directory_(directory), outputs_(outputs), diagnostics_(diagnostics) {}

  Status BeginMember(const TarMember& member) override {
    handle_.reset();
    if (IsUnsafeMemberName(member.name)) {
      diagnostics_.Warn(WarningKind::UnsafeMemberName, member.name);
      return Status::Ok();
    }
    std::size_t handle = 0;
    Status opened = outputs_.Open(MemberPath(directory_, member.name), handle);
    if (!opened.ok()) {
      if (opened.problem().kind == ErrorKind::OutputIsPackage) return opened;
      // A name the file system refuses, or a subdirectory that is not there:
      // that member is skipped, the others are still written.
      diagnostics_.Warn(WarningKind::MemberNotWritten, member.name, std::nullopt, opened.problem().osReason);
      return Status::Ok();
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

 private:
  const fs::path& directory_;
  StagedOutputs& outputs_;
  Diagnostics& diagnostics_;
  std::optional<std::size_t> handle_;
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
  MemberExtractor extractor(directory, outputs, diagnostics);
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
