#include "Changetocon/pipeline/OutputWriter.h"

#include "Changetocon/core/PathText.h"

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

Status StagedOutputs::OpenNamed(Staged& staged) {
  for (unsigned attempt = 0; attempt < 100 && !staged.file.is_open(); ++attempt) {
    staged.temporary = TemporaryName(staged.target, attempt);
    errno = 0;
    staged.file = NativeFile::CreateExclusive(staged.temporary);
    if (!staged.file.is_open() && errno != EEXIST) break;
  }
  if (!staged.file.is_open()) return Failure(staged.target, errno);
  return Status::Ok();
}

Status StagedOutputs::Open(const fs::path& target, std::size_t& handle) {
  if (SameDirectoryEntry(target, package_))
    return Problem{ErrorKind::OutputIsPackage, PathToUtf8(target), {}, 0, {}, {}};
  Staged staged;
  staged.target = target;
  // An unnamed file needs no directory entry until it is placed: one
  // directory operation per output instead of three (create, rename's
  // remove and add), which is what several threads converting into one
  // directory wait on. Any refusal falls back to a named file, whose own
  // error then speaks for the directory.
  if (staged_.size() < kMaxUnnamed) staged.file = NativeFile::CreateUnnamed(DirectoryOf(target));
  if (!staged.file.is_open()) {
    if (Status opened = OpenNamed(staged); !opened.ok()) return opened;
  }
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
  // An unnamed file would vanish if closed: it stays open until placed.
  const bool ok = staged.temporary.empty() ? std::fflush(staged.file.get()) == 0 : staged.file.Close();
  if (!ok) return Failure(staged.target, errno != 0 ? errno : EIO);
  return Status::Ok();
}

Status StagedOutputs::Stage(const fs::path& target, ConstByteSpan bytes) {
  std::size_t handle = 0;
  if (Status opened = Open(target, handle); !opened.ok()) return opened;
  if (Status wrote = Write(handle, bytes); !wrote.ok()) return wrote;
  return Close(handle);
}

Status StagedOutputs::Commit(std::vector<fs::path>& written) {
  std::stable_partition(staged_.begin(), staged_.end(), [](const Staged& staged) { return !staged.last; });

  // The set is placed one output at a time, and any step can fail (a file
  // open in another program, a mount point, a directory in the way). So
  // whatever stands at a target is first moved aside; should a later step
  // fail, the new files are removed and the earlier ones put back.
  struct Aside {
    fs::path target;
    fs::path backup;
  };
  std::vector<Aside> aside;
  auto rollBack = [&](const fs::path& failed, std::error_code error) {
    for (const Staged& staged : staged_) {
      std::error_code ignored;
      if (staged.placed) fs::remove(staged.target, ignored);
    }
    for (auto it = aside.rbegin(); it != aside.rend(); ++it) {
      std::error_code ignored;
      fs::rename(it->backup, it->target, ignored);
    }
    Problem problem = Failure(failed, 0);
    problem.osReason = (error ? error : std::make_error_code(std::errc::io_error)).message();
    Discard();
    return problem;
  };
  // Moves what stands at `target` aside, leaving the name free.
  auto moveAside = [&](const fs::path& target) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (!fs::exists(status)) return std::error_code();
    // Never a directory: the new file would go into it.
    if (status.type() == fs::file_type::directory) return std::make_error_code(std::errc::is_a_directory);
    fs::path backup = TemporaryName(target, 0);
    for (unsigned attempt = 1; fs::exists(fs::symlink_status(backup, error)) && attempt < 100; ++attempt)
      backup = TemporaryName(target, attempt);
    fs::rename(target, backup, error);
    if (!error) aside.push_back({target, backup});
    return error;
  };
  auto link = [](const Staged& staged) {
    return std::error_code(staged.file.LinkAs(staged.target), std::generic_category());
  };
  for (Staged& staged : staged_) {
    std::error_code error;
    if (staged.temporary.empty()) {
      error = link(staged);
      if (error == std::errc::file_exists) {
        error = moveAside(staged.target);
        if (!error) error = link(staged);
      }
      if (error) return rollBack(staged.target, error);
      staged.placed = true;
      errno = 0;
      if (!staged.file.Close()) return rollBack(staged.target, std::error_code(errno, std::generic_category()));
    } else {
      error = moveAside(staged.target);
      if (!error) fs::rename(staged.temporary, staged.target, error);
      if (error) return rollBack(staged.target, error);
      staged.placed = true;
    }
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
    if (staged.placed) continue;
    staged.file.Close();
    std::error_code ignored;
    if (!staged.temporary.empty()) fs::remove(staged.temporary, ignored);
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
