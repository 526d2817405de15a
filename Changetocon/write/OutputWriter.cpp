// Staging a set: the folders it writes into, the run's journal and lock,
// and each output written to a temporary. Committing is SetCommit.cpp.
#include "Changetocon/write/OutputWriter.h"

#include "Changetocon/write/CommitSteps.h"
#include "Changetocon/write/FileSizeSignal.h"
#include "Changetocon/write/Journal.h"
#include "Changetocon/write/OutputNames.h"
#include "Changetocon/write/Recovery.h"
#include "Changetocon/write/RunLiveness.h"

#include "Changetocon/core/PathText.h"
#include "Changetocon/core/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace changetocon {

namespace fs = std::filesystem;
using Name = OutputFolder::Name;

StagedOutputs::StagedOutputs(fs::path package, bool synchronous, FileIdentity packageFile)
    : package_(std::move(package)),
      packageFile_(packageFile.known ? packageFile : IdentityOfPath(package_)),
      synchronous_(synchronous),
      tag_(NewRunTag()) {
  ReportFileSizeLimitAsError();
}

Problem StagedOutputs::Failure(const fs::path& file, int error, std::string_view member) {
  lastError_ = error != 0 ? error : EIO;
  return Problem{.kind = ErrorKind::OutputFailed,
                 .file = PathToUtf8(file),
                 .member = std::string(member),
                 .osError = lastError_,
                 .osReason = OsErrorText(lastError_)};
}

Problem StagedOutputs::LinkFailure(const fs::path& link, std::string_view member) {
  lastError_ = ELOOP;
  return Problem{.kind = ErrorKind::LinkInTheWay, .file = PathToUtf8(link), .member = std::string(member)};
}

Problem StagedOutputs::ReachFailure(std::size_t folder, int error, const fs::path& target, std::string_view member) {
  return error == ELOOP ? LinkFailure(PathOf(folder), member) : Failure(target, error, member);
}

Problem StagedOutputs::IsPackage(const fs::path& target, std::string_view member) {
  lastError_ = EEXIST;
  return Problem{.kind = ErrorKind::OutputIsPackage, .file = PathToUtf8(target), .member = std::string(member)};
}

bool StagedOutputs::HoldsPackage(const OutputFolder& folder, const Name& name) const {
  // The entry itself, as cp compares them: a link to the package is
  // replaced, never followed, but the package under a second name (a hard
  // link, the file a link named as the package points to) would be lost.
  return packageFile_.known && folder.IdentityOf(name) == packageFile_;
}

Name StagedOutputs::NameFor(const Name& output, RunFileKind kind) {
  return RunFileName(output, tag_, sequence_++, kind);
}

Status StagedOutputs::Prepare(std::size_t folder) {
  FolderTree::Node& root = folders_[folders_[folder].root];
  if (root.lock.held()) return Status::Ok();
  if (const int error = root.folder.HoldLock(LockFileName(tag_), root.lock); error != 0)
    return Failure(root.folder.path(), error);
  if (const int error = root.lock.Append(JournalHeader(tag_, ThisRunHost())); error != 0)
    return Failure(root.folder.path(), error);
  // A killed run's half-placed set first, whatever package it was for.
  if (SweepDue(root.folder)) SettleDeadRuns(root.folder, tag_, recovered_);
  return Status::Ok();
}

int StagedOutputs::ListFolder(std::size_t folder, std::size_t& id) {
  FolderTree::Node& state = folders_[folder];
  id = folders_.IsRoot(folder) ? 0 : state.listed;
  if (folders_.IsRoot(folder) || state.listed != 0) return 0;
  std::size_t parent = 0;
  if (const int error = ListFolder(state.parent, parent); error != 0) return error;
  FolderTree::Node& root = folders_[state.root];
  if (const int error = root.lock.Append(JournalFolder(state.created, parent, state.name)); error != 0) return error;
  id = state.listed = ++root.listCount;
  return 0;
}

int StagedOutputs::Record(std::size_t folder, const Name& name) {
  std::size_t id = 0;
  if (const int error = ListFolder(folder, id); error != 0) return error;
  return Note(folder, JournalFile(id, name));
}

int StagedOutputs::Note(std::size_t folder, const std::string& record) {
  return folders_[folders_[folder].root].lock.Append(record);
}

Status StagedOutputs::Folder(const fs::path& directory, std::size_t& folder) {
  if (const int error = folders_.Root(directory, folder); error != 0) return Failure(directory, error);
  return Status::Ok();
}

Status StagedOutputs::Subfolder(std::size_t parent, const Name& name, std::string_view member, std::size_t& folder) {
  if (folders_.Known(parent, name, folder)) return Status::Ok();
  const fs::path path = PathOf(parent) / name;
  // The lock first: a folder made here is listed, and a run killed after
  // making it leaves it to the next run's sweep.
  if (Status prepared = Prepare(parent); !prepared.ok()) {
    prepared.problem().file = PathToUtf8(path);
    prepared.problem().member = std::string(member);
    return prepared;
  }
  const OutputFolder* above = nullptr;
  if (const int error = Reach(parent, above); error != 0) return ReachFailure(parent, error, PathOf(parent), member);
  if (const int error = folders_.Child(parent, name, folder); error != 0)
    return error == ELOOP ? Status(LinkFailure(path, member)) : Status(Failure(path, error, member));
  if (folders_[folder].created) {
    std::size_t id = 0;
    if (const int error = ListFolder(folder, id); error != 0) return Failure(path, error, member);
  }
  return Status::Ok();
}

Status StagedOutputs::CheckNew(std::size_t folder, const Name& name, std::string_view member, const OutputFolder*& where,
                               EntryKind& kind) {
  const fs::path target = PathOf(folder) / name;
  if (SameDirectoryEntry(target, package_)) return IsPackage(target, member);
  if (Status prepared = Prepare(folder); !prepared.ok()) {
    prepared.problem().file = PathToUtf8(target);  // the output is what cannot be written
    prepared.problem().member = std::string(member);
    return prepared;
  }
  if (const int error = Reach(folder, where); error != 0) return ReachFailure(folder, error, target, member);
  // One lookup of a free name, the common case: a batch's workers all wait
  // on the folder's lock for each.
  kind = where->KindOf(name);
  if (kind != EntryKind::None && HoldsPackage(*where, name)) return IsPackage(target, member);
  if (kind == EntryKind::Link && !member.empty()) return LinkFailure(target, member);
  // Never a folder: the new file would go into it.
  if (kind == EntryKind::Folder) return Failure(target, EISDIR, member);
  return Status::Ok();
}

std::FILE* StagedOutputs::CreateTemporary(std::size_t folder, const OutputFolder& where, const Name& name,
                                          std::string_view member, Name& temporary, Status& status) {
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 3 && file == nullptr; ++attempt) {
    temporary = NameFor(name, RunFileKind::Temporary);
    // Listed before it is made, so that a kill at any point leaves nothing unlisted.
    if (const int error = Record(folder, temporary); error != 0) {
      status = Failure(PathOf(folder) / name, error, member);
      return nullptr;
    }
    errno = 0;
    file = where.CreateNew(temporary);
    if (file == nullptr && errno != EEXIST) break;
  }
  if (file == nullptr) status = Failure(PathOf(folder) / name, errno, member);
  return file;
}

Status StagedOutputs::OpenIn(std::size_t folder, const Name& name, std::string_view member, std::size_t& handle) {
  const fs::path target = PathOf(folder) / name;
  const OutputFolder* where = nullptr;
  EntryKind kind = EntryKind::None;
  if (Status checked = CheckNew(folder, name, member, where, kind); !checked.ok()) return checked;
  Staged staged{.folder = folder, .name = name, .member = std::string(member)};
  if (kind == EntryKind::None && unnamed_ < kMaxUnnamed) {
    staged.file = where->CreateUnnamed();
    if (staged.file != nullptr) ++unnamed_;
  }
  if (staged.file == nullptr) {
    Status created;
    staged.file = CreateTemporary(folder, *where, name, member, staged.temporary, created);
    if (staged.file == nullptr) return created;
  }
  staged_.push_back(std::move(staged));
  handle = staged_.size() - 1;
  Staged& made = staged_.back();
  // Unbuffered: Write hands over large pieces, which a stream buffer
  // would only copy.
  std::setvbuf(made.file, nullptr, _IONBF, 0);
  if (kind == EntryKind::File) {
    if (const int error = where->TakeAttributes(made.file, name); error != 0) return Failure(target, error, member);
  }
  return Status::Ok();
}

Status StagedOutputs::StageLinkTo(std::size_t target, std::size_t folder, const Name& name, std::string_view member,
                                  std::size_t& handle) {
  const fs::path path = PathOf(folder) / name;
  // Only a whole output of this set, never one still being written.
  // (EBADF: no name of the member is at fault.)
  if (target >= staged_.size() || staged_[target].placed || !staged_[target].closed) return Failure(path, EBADF, member);
  const OutputFolder* where = nullptr;
  EntryKind kind = EntryKind::None;
  if (Status checked = CheckNew(folder, name, member, where, kind); !checked.ok()) return checked;
  // A second name is made of a name: an unnamed target gets one first
  // (and can then be finished by the next run like any named output).
  const OutputFolder* from = nullptr;
  if (const int error = Reach(staged_[target].folder, from); error != 0)
    return ReachFailure(staged_[target].folder, error, Target(staged_[target]), staged_[target].member);
  if (staged_[target].temporary.empty()) {
    if (const int error = NameUnnamed(staged_[target], *from); error != 0)
      return Failure(Target(staged_[target]), error, staged_[target].member);
  }
  Staged link{.folder = folder, .name = name, .member = std::string(member)};
  if (LinkTemporary(staged_[target], link) == 0) {
    link.linked = true;
    // Windows refuses to replace a read-only file, which a copy learns
    // from TakeAttributes; a second name takes no attributes, and asks.
    if (kind == EntryKind::File && Reach(folder, where) == 0 && where->IsReadOnly(name)) {
      where->Remove(link.temporary);
      return Failure(path, EACCES, member);
    }
  } else if (Status copied = CopyTemporary(staged_[target], link, kind); !copied.ok()) {
    if (!link.temporary.empty() && Reach(folder, where) == 0) where->Remove(link.temporary);
    return copied;
  }
  link.closed = true;
  staged_.push_back(std::move(link));
  handle = staged_.size() - 1;
  CommitStep("staged");
  return Status::Ok();
}

int StagedOutputs::LinkTemporary(const Staged& target, Staged& link) {
  const OutputFolder* from = nullptr;
  if (const int error = Reach(target.folder, from); error != 0) return error;
  // Only a few folders are held open: reaching one may close another.
  const OutputFolder* into = nullptr;
  if (const int error = Reach(link.folder, into); error != 0) return error;
  if (const int error = Reach(target.folder, from); error != 0) return error;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Name temporary = NameFor(link.name, RunFileKind::Temporary);
    if (const int error = Record(link.folder, temporary); error != 0) return error;
    const int error = into->LinkFrom(*from, target.temporary, temporary);
    if (error == EEXIST) continue;
    if (error != 0) return error;
    // The second name must be of this set's own file: a temporary's name
    // swapped for another file's since it was closed is not linked to.
    if (target.identity.known && into->IdentityOf(temporary) != target.identity) {
      into->Remove(temporary);
      return EIO;
    }
    link.temporary = std::move(temporary);
    link.identity = target.identity;
    link.size = target.size;
    return 0;
  }
  return EEXIST;
}

namespace {

// The bytes of `source` to its end, which must be `size` of them, written
// to `into`; 0 or the error the stream calls met (EIO where they set none).
int CopyBytes(std::FILE* source, std::FILE* into, std::uint64_t size) {
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  std::uint64_t copied = 0;
  for (;;) {
    ClearStreamError();
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), source);
    if (got > 0 && std::fwrite(buffer.data(), 1, got, into) != got) return StreamError();
    copied += got;
    if (got < buffer.size()) break;
  }
  if (std::ferror(source)) return StreamError();
  return copied == size ? 0 : EIO;
}

}  // namespace

Status StagedOutputs::CopyTemporary(const Staged& target, Staged& link, EntryKind kind) {
  const fs::path path = PathOf(link.folder) / link.name;
  if (target.size > copyAllowance_) {
    lastError_ = EFBIG;
    return Problem{.kind = ErrorKind::LinkTargetsTooLarge, .member = link.member, .limit = copyLimit_};
  }
  copyAllowance_ -= target.size;
  const OutputFolder* from = nullptr;
  if (const int error = Reach(target.folder, from); error != 0) return Failure(path, error, link.member);
  std::FILE* source = from->OpenToRead(target.temporary);
  if (source == nullptr) return Failure(path, errno, link.member);
  const auto closeSource = [&] { std::fclose(std::exchange(source, nullptr)); };
  if (target.identity.known && IdentityOfFile(source) != target.identity) {
    closeSource();
    return Failure(path, EIO, link.member);
  }
  const OutputFolder* into = nullptr;
  if (const int error = Reach(link.folder, into); error != 0) {
    closeSource();
    return Failure(path, error, link.member);
  }
  Status created;
  link.file = CreateTemporary(link.folder, *into, link.name, link.member, link.temporary, created);
  if (link.file == nullptr) {
    closeSource();
    return created;
  }
  std::setvbuf(link.file, nullptr, _IONBF, 0);
  const auto fail = [&](int error) {
    closeSource();
    std::fclose(std::exchange(link.file, nullptr));
    return Failure(path, error != 0 ? error : EIO, link.member);
  };
  if (kind == EntryKind::File) {
    if (const int error = into->TakeAttributes(link.file, link.name); error != 0) return fail(error);
  }
  if (const int error = CopyBytes(source, link.file, target.size); error != 0) return fail(error);
  closeSource();
  link.size = target.size;
  if (synchronous_) {
    if (const int error = SyncFile(link.file); error != 0) return fail(error);
  }
  link.identity = IdentityOfFile(link.file);
  ClearStreamError();
  if (std::fclose(std::exchange(link.file, nullptr)) != 0) return Failure(path, StreamError(), link.member);
  return Status::Ok();
}

bool StagedOutputs::TakesPlainNames(std::size_t folder) {
  const OutputFolder* where = nullptr;
  if (Reach(folder, where) != 0) return false;
  const Name probe = NameFor(Name{'p', 'r', 'o', 'b', 'e'}, RunFileKind::Temporary);
  if (Record(folder, probe) != 0) return false;
  std::FILE* file = where->CreateNew(probe);
  if (file == nullptr) return false;
  std::fclose(file);
  where->Remove(probe);
  return true;
}

Status StagedOutputs::Retire(const fs::path& target) {
  if (SameDirectoryEntry(target, package_)) return Status::Ok();  // never the package itself
  std::size_t folder = 0;
  if (Status opened = Folder(target.parent_path(), folder); !opened.ok()) return opened;
  retired_.push_back(Retired{.folder = folder, .name = target.filename().native()});
  return Status::Ok();
}

Status StagedOutputs::Open(const fs::path& target, std::size_t& handle) {
  std::size_t folder = 0;
  if (Status opened = Folder(target.parent_path(), folder); !opened.ok()) return opened;
  return OpenIn(folder, target.filename().native(), {}, handle);
}

Status StagedOutputs::Write(std::size_t handle, ConstByteSpan bytes) {
  Staged& staged = staged_.at(handle);
  ClearStreamError();
  // In pieces of 1 MiB: on Linux, one write of a whole 100 MB table took
  // several times as long as the same bytes written in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kPiece) {
    const std::size_t length = std::min(kPiece, bytes.size() - offset);
    if (std::fwrite(bytes.data() + offset, 1, length, staged.file) != length)
      return Failure(Target(staged), StreamError(), staged.member);
  }
  staged.size += bytes.size();
  return Status::Ok();
}

Status StagedOutputs::Close(std::size_t handle) {
  Staged& staged = staged_.at(handle);
  if (staged.file == nullptr) return Status::Ok();
  ClearStreamError();
  if (synchronous_) {
    if (const int error = SyncFile(staged.file); error != 0) return Failure(Target(staged), error, staged.member);
  }
  staged.identity = IdentityOfFile(staged.file);
  if (staged.temporary.empty()) {
    // An unnamed file would vanish if closed: it stays open until placed.
    if (std::fflush(staged.file) != 0) return Failure(Target(staged), StreamError(), staged.member);
  } else {
    std::FILE* file = std::exchange(staged.file, nullptr);
    if (std::fclose(file) != 0) return Failure(Target(staged), StreamError(), staged.member);
  }
  staged.closed = true;
  CommitStep("staged");
  return Status::Ok();
}

Status StagedOutputs::Stage(const fs::path& target, ConstByteSpan bytes) {
  std::size_t handle = 0;
  if (Status opened = Open(target, handle); !opened.ok()) return opened;
  if (Status wrote = Write(handle, bytes); !wrote.ok()) return wrote;
  return Close(handle);
}

}  // namespace changetocon
