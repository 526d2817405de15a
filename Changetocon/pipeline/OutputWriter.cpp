#include "Changetocon/pipeline/OutputWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

namespace changetocon {

namespace fs = std::filesystem;

namespace {

fs::path DirectoryOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

fs::path TemporaryName(const fs::path& target, unsigned attempt) {
  static thread_local std::mt19937 random{std::random_device{}()};
  fs::path name = target.parent_path();
  std::string tail = ".tmp" + std::to_string(random() % 1000000) + "-" + std::to_string(attempt);
  return name / (fs::path(".").native() + target.filename().native() + fs::path(tail).native());
}

}  // namespace

bool SameDirectoryEntry(const fs::path& a, const fs::path& b) {
  std::error_code error;
#ifdef _WIN32
  // Windows' names ignore case ("abc.CON" is "abc.con"), so names that
  // differ can still reach one file: ask the file system.
  if (fs::equivalent(a, b, error) && !error) return true;
#endif
  if (a.filename() != b.filename()) return false;
  const bool same = fs::equivalent(DirectoryOf(a), DirectoryOf(b), error);
  return !error && same;
}

Problem StagedOutputs::Failure(const fs::path& file, int error, std::string detail) const {
  return Problem{ErrorKind::OutputFailed, PathToUtf8(file), {}, 0, error != 0 ? OsErrorText(error) : "",
                 std::move(detail)};
}

Status StagedOutputs::Open(const fs::path& target, std::size_t& handle) {
  if (SameDirectoryEntry(target, package_))
    return Problem{ErrorKind::OutputIsPackage, PathToUtf8(target), {}, 0, {}, {}};
  Staged staged;
  staged.target = target;
  for (unsigned attempt = 0; attempt < 100 && !staged.file.is_open(); ++attempt) {
    staged.temporary = TemporaryName(target, attempt);
    errno = 0;
    staged.file = NativeFile::CreateExclusive(staged.temporary);
    if (!staged.file.is_open() && errno != EEXIST) break;
  }
  if (!staged.file.is_open()) return Failure(target, errno);
  // Unbuffered: Write hands over large pieces, which a stream buffer
  // would only copy.
  std::setvbuf(staged.file.get(), nullptr, _IONBF, 0);
  staged_.push_back(std::move(staged));
  handle = staged_.size() - 1;
  return Status::Ok();
}

Status StagedOutputs::Write(std::size_t handle, ConstByteSpan bytes) {
  Staged& staged = staged_.at(handle);
  errno = 0;
  // In pieces of 1 MiB: on Linux, one write of a whole 100 MB table took
  // several times as long as the same bytes written in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kPiece) {
    const std::size_t length = std::min(kPiece, bytes.size() - offset);
    if (std::fwrite(bytes.data() + offset, 1, length, staged.file.get()) != length)
      return Failure(staged.target, errno != 0 ? errno : EIO);
  }
  return Status::Ok();
}

Status StagedOutputs::Close(std::size_t handle) {
  Staged& staged = staged_.at(handle);
  errno = 0;
  if (!staged.file.Close()) return Failure(staged.target, errno != 0 ? errno : EIO);
  return Status::Ok();
}

Status StagedOutputs::Stage(const fs::path& target, ConstByteSpan bytes) {
  std::size_t handle = 0;
  if (Status opened = Open(target, handle); !opened.ok()) return opened;
  if (Status wrote = Write(handle, bytes); !wrote.ok()) return wrote;
  return Close(handle);
}

Status StagedOutputs::Commit(std::vector<fs::path>& written) {
  // A directory in the way would stop a rename halfway through the set:
  // look for one before anything is replaced.
  for (Staged& staged : staged_) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(staged.target, error);
    if (status.type() == fs::file_type::directory) return Failure(staged.target, EISDIR);
    staged.targetExists = fs::exists(status);
  }
  std::stable_partition(staged_.begin(), staged_.end(), [](const Staged& staged) { return !staged.last; });

  // The set is replaced one rename at a time, and any rename can fail (a
  // file open in another program, a mount point). So whatever stands at a
  // target is first moved aside; should a later step fail, the new files
  // are removed and the earlier ones put back.
  struct Aside {
    fs::path target;
    fs::path backup;
  };
  std::vector<Aside> aside;
  auto rollBack = [&](const fs::path& failed, const std::error_code& error) {
    for (const Staged& staged : staged_) {
      std::error_code ignored;
      if (staged.renamed) fs::remove(staged.target, ignored);
    }
    for (auto it = aside.rbegin(); it != aside.rend(); ++it) {
      std::error_code ignored;
      fs::rename(it->backup, it->target, ignored);
    }
    Problem problem = Failure(failed, 0);
    problem.osReason = error.message();
    Discard();
    return problem;
  };
  for (const Staged& staged : staged_) {
    std::error_code error;
    if (!staged.targetExists) continue;
    fs::path backup = TemporaryName(staged.target, 0);
    for (unsigned attempt = 1; fs::exists(fs::symlink_status(backup, error)) && attempt < 100; ++attempt)
      backup = TemporaryName(staged.target, attempt);
    fs::rename(staged.target, backup, error);
    if (error) return rollBack(staged.target, error);
    aside.push_back({staged.target, backup});
  }
  for (Staged& staged : staged_) {
    std::error_code error;
    fs::rename(staged.temporary, staged.target, error);
    if (error) return rollBack(staged.target, error);
    staged.renamed = true;
  }
  for (const Aside& moved : aside) {
    std::error_code ignored;
    fs::remove(moved.backup, ignored);
  }
  for (const Staged& staged : staged_) written.push_back(staged.target);
  staged_.clear();
  return Status::Ok();
}

void StagedOutputs::Discard() {
  for (Staged& staged : staged_) {
    if (staged.renamed) continue;
    staged.file.Close();
    std::error_code ignored;
    fs::remove(staged.temporary, ignored);
  }
  staged_.clear();
}

fs::path OutputPath(const fs::path& directory, const fs::path& packageFileName, std::string_view extension) {
  fs::path::string_type name = packageFileName.filename().native();
  const auto dot = name.rfind(static_cast<fs::path::value_type>('.'));
  if (dot != fs::path::string_type::npos) name.resize(dot);
  return directory / fs::path(name + fs::path(extension).native());
}

Status StageOutputs(const MemberSlots& slots, const fs::path& directory, const fs::path& packageFileName,
                    StagedOutputs& outputs) {
  for (Slot slot : kOutputOrder) {
    const MemberSlot& member = slots[slot];
    if (!member.filled) continue;
    const fs::path target = OutputPath(directory, packageFileName, OutputExtension(slot));
    if (Status staged = outputs.Stage(target, member.data); !staged.ok()) return staged;
  }
  return Status::Ok();
}

}  // namespace changetocon
