#include "Changetocon/write/OutputWriter.h"

#include "Changetocon/write/LeftoverSweeper.h"
#include "Changetocon/write/OutputNames.h"

#include "Changetocon/core/PathText.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

#ifndef _WIN32
#include <signal.h>
#endif

namespace changetocon {

namespace fs = std::filesystem;
using Name = OutputFolder::Name;

namespace {

std::function<void(std::string_view)>& CommitStepHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

void Step(std::string_view step) {
  if (CommitStepHook()) CommitStepHook()(step);
}

// A process whose files may not be written past a size limit is killed by
// SIGXFSZ by default; the writer reports the failed write instead ("File too
// large", naming the output). A handler the program set is left alone.
void IgnoreFileSizeSignal() {
#ifndef _WIN32
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
  });
#endif
}

}  // namespace

void SetCommitStepHookForTesting(std::function<void(std::string_view)> hook) { CommitStepHook() = std::move(hook); }

StagedOutputs::StagedOutputs(fs::path package, bool synchronous, FileIdentity packageFile)
    : package_(std::move(package)),
      packageFile_(packageFile.known ? packageFile : IdentityOfPath(package_)),
      synchronous_(synchronous),
      tag_(NewRunTag()) {
  IgnoreFileSizeSignal();
}

fs::path StagedOutputs::PathOf(std::size_t index) const {
  // Up to the nearest open folder, which knows its path.
  std::vector<const Name*> names;
  while (!folders_[index]->folder.is_open() && folders_[index]->parent != index) {
    names.push_back(&folders_[index]->name);
    index = folders_[index]->parent;
  }
  fs::path path = folders_[index]->folder.path();
  for (auto it = names.rbegin(); it != names.rend(); ++it) path /= **it;
  return path;
}

void StagedOutputs::Admit(std::size_t index) {
  std::erase(open_, index);
  open_.push_back(index);
  while (open_.size() > kOpenFolders) {
    const std::size_t oldest = open_.front();
    open_.erase(open_.begin());
    folders_[oldest]->folder = OutputFolder();
  }
}

int StagedOutputs::Reach(std::size_t index, const OutputFolder*& folder) {
  FolderState& state = *folders_.at(index);
  if (state.folder.is_open()) {
    if (state.parent != index) Admit(index);
    folder = &state.folder;
    return 0;
  }
  if (state.parent == index) return EBADF;
  const OutputFolder* parent = nullptr;
  if (const int error = Reach(state.parent, parent); error != 0) return error;
  OutputFolder reopened;
  if (const int error = parent->OpenExisting(state.name, reopened); error != 0) return error;
  state.folder = std::move(reopened);
  Admit(index);
  folder = &state.folder;
  return 0;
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
  FolderState& root = *folders_.at(folders_.at(folder)->root);
  if (root.lock.held()) return Status::Ok();
  if (const int error = root.folder.HoldLock(LockFileName(tag_), root.lock); error != 0)
    return Failure(root.folder.path(), error);
  if (const int error = root.lock.Append(RunListHeader(root.folder.IdentityOf(LockFileName(tag_)))); error != 0)
    return Failure(root.folder.path(), error);
  if (SweepDue(root.folder)) SweepDeadRuns(root.folder, tag_);
  return Status::Ok();
}

int StagedOutputs::ListFolder(std::size_t folder, std::size_t& id) {
  FolderState& state = *folders_.at(folder);
  id = state.parent == folder ? 0 : state.listed;
  if (state.parent == folder || state.listed != 0) return 0;
  std::size_t parent = 0;
  if (const int error = ListFolder(state.parent, parent); error != 0) return error;
  FolderState& root = *folders_[state.root];
  if (const int error = root.lock.Append(RunListFolder(state.created, parent, state.name)); error != 0) return error;
  id = state.listed = ++root.listCount;
  return 0;
}

int StagedOutputs::Record(std::size_t folder, const Name& name) {
  std::size_t id = 0;
  if (const int error = ListFolder(folder, id); error != 0) return error;
  return folders_[folders_[folder]->root]->lock.Append(RunListFile(id, name));
}

Status StagedOutputs::Folder(const fs::path& directory, std::size_t& folder) {
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (folders_[i]->parent == i && folders_[i]->folder.path() == directory) {
      folder = i;
      return Status::Ok();
    }
  }
  auto state = std::make_unique<FolderState>();
  if (const int error = OutputFolder::Open(directory, state->folder); error != 0) return Failure(directory, error);
  state->parent = state->root = folders_.size();
  folder = folders_.size();
  folders_.push_back(std::move(state));
  return Status::Ok();
}

Status StagedOutputs::Subfolder(std::size_t parent, const Name& name, std::string_view member, std::size_t& folder) {
  const auto key = std::make_pair(parent, name);
  if (const auto found = subfolders_.find(key); found != subfolders_.end()) {
    folder = found->second;
    return Status::Ok();
  }
  const fs::path path = PathOf(parent) / name;
  // The lock first: a folder made here is listed, and a run killed after
  // making it leaves it to the next run's sweep.
  if (Status prepared = Prepare(parent); !prepared.ok()) {
    prepared.problem().file = PathToUtf8(path);
    prepared.problem().member = std::string(member);
    return prepared;
  }
  const OutputFolder* above = nullptr;
  if (const int error = Reach(parent, above); error != 0)
    return error == ELOOP ? Status(LinkFailure(PathOf(parent), member)) : Status(Failure(PathOf(parent), error, member));
  auto state = std::make_unique<FolderState>();
  if (const int error = above->OpenChild(name, state->folder, state->created); error != 0)
    return error == ELOOP ? Status(LinkFailure(path, member)) : Status(Failure(path, error, member));
  state->parent = parent;
  state->root = folders_[parent]->root;
  state->name = name;
  folder = folders_.size();
  const bool created = state->created;
  folders_.push_back(std::move(state));
  subfolders_.emplace(key, folder);
  Admit(folder);
  if (created) {
    std::size_t id = 0;
    if (const int error = ListFolder(folder, id); error != 0) return Failure(path, error, member);
  }
  return Status::Ok();
}

Status StagedOutputs::OpenIn(std::size_t folder, const Name& name, std::string_view member, std::size_t& handle) {
  const fs::path target = PathOf(folder) / name;
  if (SameDirectoryEntry(target, package_)) return IsPackage(target, member);
  if (Status prepared = Prepare(folder); !prepared.ok()) {
    prepared.problem().file = PathToUtf8(target);  // the output is what cannot be written
    prepared.problem().member = std::string(member);
    return prepared;
  }
  const OutputFolder* where = nullptr;
  if (const int error = Reach(folder, where); error != 0)
    return error == ELOOP ? Status(LinkFailure(PathOf(folder), member)) : Status(Failure(target, error, member));
  if (HoldsPackage(*where, name)) return IsPackage(target, member);
  const EntryKind kind = where->KindOf(name);
  if (kind == EntryKind::Link && !member.empty()) return LinkFailure(target, member);
  // Never a folder: the new file would go into it.
  if (kind == EntryKind::Folder) return Failure(target, EISDIR, member);
  Staged staged{.folder = folder, .name = name, .member = std::string(member)};
  for (int attempt = 0; attempt < 3 && staged.file == nullptr; ++attempt) {
    staged.temporary = NameFor(name, RunFileKind::Temporary);
    // Listed before it is made, so that a kill at any point leaves nothing unlisted.
    if (const int error = Record(folder, staged.temporary); error != 0)
      return Failure(target, error, member);
    errno = 0;
    staged.file = where->CreateNew(staged.temporary);
    if (staged.file == nullptr && errno != EEXIST) break;
  }
  if (staged.file == nullptr) return Failure(target, errno, member);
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

Status StagedOutputs::Open(const fs::path& target, std::size_t& handle) {
  std::size_t folder = 0;
  if (Status opened = Folder(target.parent_path(), folder); !opened.ok()) return opened;
  return OpenIn(folder, target.filename().native(), {}, handle);
}

Status StagedOutputs::Write(std::size_t handle, ConstByteSpan bytes) {
  Staged& staged = staged_.at(handle);
  errno = 0;
  // In pieces of 1 MiB: on Linux, one write of a whole 100 MB table took
  // several times as long as the same bytes written in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kPiece) {
    const std::size_t length = std::min(kPiece, bytes.size() - offset);
    if (std::fwrite(bytes.data() + offset, 1, length, staged.file) != length)
      return Failure(Target(staged), errno, staged.member);
  }
  return Status::Ok();
}

Status StagedOutputs::Close(std::size_t handle) {
  Staged& staged = staged_.at(handle);
  if (staged.file == nullptr) return Status::Ok();
  errno = 0;
  if (synchronous_) {
    if (const int error = SyncFile(staged.file); error != 0) return Failure(Target(staged), error, staged.member);
  }
  staged.identity = IdentityOfFile(staged.file);
  if (staged.temporary.empty()) {
    // An unnamed file would vanish if closed: it stays open until placed.
    if (std::fflush(staged.file) != 0) return Failure(Target(staged), errno, staged.member);
  } else {
    std::FILE* file = std::exchange(staged.file, nullptr);
    if (std::fclose(file) != 0) return Failure(Target(staged), errno, staged.member);
  }
  Step("staged");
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
  for (Staged& staged : staged_) {
    const fs::path target = Target(staged);
    const OutputFolder* where = nullptr;
    if (const int error = Reach(staged.folder, where); error != 0)
      return RollBack(error == ELOOP ? LinkFailure(PathOf(staged.folder), staged.member)
                                     : Failure(target, error, staged.member));
    const OutputFolder& folder = *where;
    // Looked at again: the folder may have changed since the output was opened.
    if (HoldsPackage(folder, staged.name)) return RollBack(IsPackage(target, staged.member));
    const EntryKind kind = folder.KindOf(staged.name);
    if (kind == EntryKind::Link && !staged.member.empty()) return RollBack(LinkFailure(target, staged.member));
    if (kind == EntryKind::Folder) return RollBack(Failure(target, EISDIR, staged.member));
    if (kind != EntryKind::None && !synchronous_ && folder.Exchange(staged.temporary, staged.name) == 0) {
      // One step places the new file and keeps the old one under the
      // temporary's name. (A rename over an existing file also makes ext4
      // write the new file's data out at once, which cost a batch of
      // replaced outputs ten times its time.)
      staged.kept = std::exchange(staged.temporary, Name());
      staged.placed = true;
      Step("placed");
      continue;
    }
    if (kind != EntryKind::None) {
      // What stands there keeps a second name until the set is placed, so
      // that a later failure can put it back.
      Name kept = NameFor(staged.name, RunFileKind::Kept);
      if (const int error = Record(staged.folder, kept); error != 0)
        return RollBack(Failure(target, error, staged.member));
      // Without hard links the old file is moved aside instead.
      bool moved = false;
      int error = folder.KeepAs(staged.name, kept);
      if (error != 0 && error != ENOENT) {
        error = folder.Replace(staged.name, kept, synchronous_);
        moved = error == 0;
      }
      if (error == ENOENT) {
        // Gone meanwhile (another run's roll-back, a user): nothing to keep.
      } else if (error != 0) {
        return RollBack(Failure(target, error, staged.member));
      } else {
        staged.kept = std::move(kept);
        staged.keptByMove = moved;
        Step("kept");
      }
    }
    if (const int error = folder.Replace(staged.temporary, staged.name, synchronous_); error != 0)
      return RollBack(Failure(target, error, staged.member));
    staged.placed = true;
    staged.keptByMove = false;  // the name is taken by the new file now
    Step("placed");
  }
  if (synchronous_) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      const OutputFolder* folder = nullptr;
      if (const int error = Reach(i, folder); error != 0) return RollBack(Failure(PathOf(i), error));
      if (const int error = folder->Sync(); error != 0) return RollBack(Failure(PathOf(i), error));
    }
  }
  Step("committed");
  for (Staged& staged : staged_) {
    if (staged.kept.empty()) continue;
    const OutputFolder* folder = nullptr;
    if (Reach(staged.folder, folder) == 0) folder->Remove(staged.kept);
    staged.kept.clear();
    Step("cleaned");
  }
  // Two members of one name (or a member named like the tar copy) wrote one file.
  std::set<std::pair<std::size_t, Name>> named;
  for (const Staged& staged : staged_) {
    if (named.emplace(staged.folder, SameFileKey(staged.name)).second) written.push_back(Target(staged));
  }
  staged_.clear();
  for (auto& state : folders_) state->created = false;  // they hold outputs now
  Discard();
  return Status::Ok();
}

Problem StagedOutputs::RollBack(Problem problem) {
  // Latest first, so that two outputs of one name end with the older file.
  for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
    Staged& staged = *it;
    if (!staged.placed) continue;
    const OutputFolder* where = nullptr;
    if (Reach(staged.folder, where) != 0) continue;
    const OutputFolder& folder = *where;
    // Only our own file is taken back: a run beside this one may have put
    // its output there since, and that one stays.
    const FileIdentity now = folder.IdentityOf(staged.name);
    const bool ours = !staged.identity.known || now == staged.identity;
    if (!staged.kept.empty()) {
      if (ours) {
        folder.Replace(staged.kept, staged.name, synchronous_);
      } else {
        folder.Remove(staged.kept);
      }
      staged.kept.clear();
    } else if (ours) {
      folder.Remove(staged.name);
    }
  }
  Discard();
  return problem;
}

void StagedOutputs::Discard() {
  // A file that cannot be removed now is left to a later run's sweep: the
  // lock files stay, with their lists, as a dead run's would.
  bool leftover = false;
  const auto gone = [](int error) { return error == 0 || error == ENOENT; };
  for (Staged& staged : staged_) {
    if (staged.file != nullptr) std::fclose(std::exchange(staged.file, nullptr));
    const bool temporary = !staged.placed && !staged.temporary.empty();
    if (!temporary && staged.kept.empty()) continue;
    const OutputFolder* folder = nullptr;
    if (Reach(staged.folder, folder) != 0) {
      leftover = true;
      continue;
    }
    if (temporary && !gone(folder->Remove(staged.temporary))) leftover = true;
    if (!staged.kept.empty()) {
      if (staged.keptByMove) {
        if (folder->Replace(staged.kept, staged.name, false) != 0) leftover = true;
      } else if (!gone(folder->Remove(staged.kept))) {
        leftover = true;
      }
    }
  }
  staged_.clear();
  // The folders made, deepest (latest made) first; then the lock files,
  // whose lists covered everything until now.
  for (std::size_t i = folders_.size(); i-- > 0;) {
    FolderState& state = *folders_[i];
    if (state.parent == i || !state.created) continue;
    state.folder = OutputFolder();
    std::erase(open_, i);
    const OutputFolder* parent = nullptr;
    if (Reach(state.parent, parent) == 0) parent->RemoveFolder(state.name);
  }
  for (auto& state : folders_) {
    if (!state->lock.held()) continue;
    if (leftover) {
      state->lock.Release();
    } else {
      state->folder.DropLock(LockFileName(tag_), state->lock);
    }
  }
  open_.clear();
  folders_.clear();
  subfolders_.clear();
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
