// Committing a staged set: its moves recorded in the journal, then made;
// taken back on a failure the process lives through; the temporaries and
// kept names removed. Staging is OutputWriter.cpp.
#include "Changetocon/write/OutputWriter.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "Changetocon/write/CommitSteps.h"
#include "Changetocon/write/FolderMoves.h"
#include "Changetocon/write/Journal.h"

namespace changetocon {

namespace fs = std::filesystem;
using Name = OutputFolder::Name;

namespace {

// Errors of a folder sync that mean the volume has none to give.
bool NoFolderSync(int error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EBADF;
}

}  // namespace

std::optional<Problem> StagedOutputs::Record() {
  // Every target looked at once more (the folder may have changed since the
  // output was opened), and a name planned for what stands there.
  for (Staged& staged : staged_) {
    if (std::optional<Problem> problem = PlanKept(staged)) return problem;
  }
  for (Retired& retired : retired_) {
    if (std::optional<Problem> problem = PlanKept(retired)) return problem;
  }
  // One record per root folder, whole before anything moves.
  for (std::size_t root = 0; root < folders_.size(); ++root) {
    if (!folders_.IsRoot(root)) continue;
    if (std::optional<Problem> problem = RecordRoot(root)) return problem;
  }
  recorded_ = true;
  CommitStep("recorded");
  return std::nullopt;
}

std::optional<Problem> StagedOutputs::PlanKept(Staged& staged) {
  const fs::path target = Target(staged);
  const OutputFolder* where = nullptr;
  if (const int error = Reach(staged.folder, where); error != 0)
    return ReachFailure(staged.folder, error, target, staged.member);
  const EntryKind kind = where->KindOf(staged.name);
  if (kind != EntryKind::None && HoldsPackage(*where, staged.name)) return IsPackage(target, staged.member);
  if (kind == EntryKind::Link && !staged.member.empty()) return LinkFailure(target, staged.member);
  if (kind == EntryKind::Folder) return Failure(target, EISDIR, staged.member);
  staged.hadOld = kind != EntryKind::None;
  staged.kept = staged.hadOld ? NameFor(staged.name, RunFileKind::Kept) : Name();
  // A file took the name since this output was opened unnamed: it gets a
  // name, to replace that file as any other output does.
  if (staged.hadOld && staged.temporary.empty() && staged.file != nullptr) {
    if (const int error = NameUnnamed(staged, *where); error != 0) return Failure(target, error, staged.member);
  }
  return std::nullopt;
}

std::optional<Problem> StagedOutputs::PlanKept(Retired& retired) {
  const OutputFolder* where = nullptr;
  if (Reach(retired.folder, where) != 0) return std::nullopt;
  const EntryKind kind = where->KindOf(retired.name);
  const bool present = (kind == EntryKind::File || kind == EntryKind::Link) && !HoldsPackage(*where, retired.name);
  // A read-only output is neither replaced nor removed: the set fails
  // rather than stand beside a file its user keeps.
  if (present && where->IsReadOnly(retired.name)) return Failure(PathOf(retired.folder) / retired.name, EACCES);
  retired.kept = present ? NameFor(retired.name, RunFileKind::Kept) : Name();
  return std::nullopt;
}

std::optional<Problem> StagedOutputs::RecordRoot(std::size_t root) {
  std::vector<std::string> entries;
  for (Staged& staged : staged_) {
    if (folders_[staged.folder].root != root) continue;
    std::size_t id = 0;
    if (const int error = ListFolder(staged.folder, id); error != 0) return Failure(Target(staged), error, staged.member);
    staged.entry = entries.size();
    entries.push_back(JournalMove(id, staged.temporary, staged.name, staged.kept, staged.size, staged.identity.inode));
  }
  for (Retired& retired : retired_) {
    if (folders_[retired.folder].root != root || retired.kept.empty()) continue;
    std::size_t id = 0;
    if (const int error = ListFolder(retired.folder, id); error != 0) return Failure(PathOf(retired.folder), error);
    retired.entry = entries.size();
    entries.push_back(JournalRetire(id, retired.name, retired.kept));
  }
  if (entries.empty()) return std::nullopt;
  if (Status prepared = Prepare(root); !prepared.ok()) return prepared.problem();
  std::string record = JournalRecordBegins(entries.size());
  for (const std::string& entry : entries) record += entry;
  record += JournalRecordEnds();
  RunLock& lock = folders_[root].lock;
  if (const int error = lock.Append(record); error != 0) return Failure(PathOf(root), error);
  if (synchronous_) {
    if (const int error = lock.Sync(); error != 0) return Failure(PathOf(root), error);
  }
  return std::nullopt;
}

int StagedOutputs::NameUnnamed(Staged& staged, const OutputFolder& folder) {
  if (const int error = folder.TakeAttributes(staged.file, staged.name); error != 0) return error;
  Name temporary = NameFor(staged.name, RunFileKind::Temporary);
  if (const int error = Record(staged.folder, temporary); error != 0) return error;
  if (const int error = folder.LinkUnnamed(staged.file, temporary); error != 0) return error;
  staged.temporary = std::move(temporary);
  std::fclose(std::exchange(staged.file, nullptr));
  return 0;
}

bool StagedOutputs::HeldBySet(const Staged& staged, const OutputFolder& folder) const {
  const auto placedAtName = [&](const Staged& other) {
    return &other != &staged && other.placed && other.folder == staged.folder && other.name == staged.name;
  };
  // The volume is asked only when an earlier output of the set took the name.
  if (std::none_of(staged_.begin(), staged_.end(), placedAtName)) return false;
  const FileIdentity standing = folder.IdentityOf(staged.name);
  if (!standing.known) return false;
  return std::any_of(staged_.begin(), staged_.end(),
                     [&](const Staged& other) { return placedAtName(other) && other.identity == standing; });
}

int StagedOutputs::Place(Staged& staged, const OutputFolder& folder) {
  if (const std::optional<int> done = PlaceUnnamed(staged, folder)) return *done;
  if (const std::optional<int> done = PlaceOnItsOwnName(staged, folder)) return *done;
  // Looked at once more: the folder may have changed since the set was recorded.
  const EntryKind standing = folder.KindOf(staged.name);
  if (standing == EntryKind::Folder) return EISDIR;  // a swap would take the folder in
  if (standing == EntryKind::Link && !staged.member.empty()) return ELOOP;
  if (staged.hadOld && standing != EntryKind::None) {
    if (!synchronous_ && folder.Exchange(staged.temporary, staged.name) == 0) {
      // One step places the new file and keeps the old one under the
      // temporary's name. (A rename over an existing file also makes ext4
      // write the new file's data out at once, which cost a batch of
      // replaced outputs ten times its time.)
      staged.oldAt = std::exchange(staged.temporary, Name());
      staged.placed = true;
      Note(staged.folder, JournalSwapped(staged.entry));
      return 0;
    }
    if (const int error = KeepOld(staged, folder); error != 0) return error;
  }
  return RenameIntoPlace(staged, folder);
}

std::optional<int> StagedOutputs::PlaceUnnamed(Staged& staged, const OutputFolder& folder) {
  if (!staged.temporary.empty() || staged.file == nullptr) return std::nullopt;
  // The name was free when the set was recorded: the file takes it in
  // one step, which never replaces anything.
  const int error = folder.LinkUnnamed(staged.file, staged.name);
  if (error == 0) {
    std::fclose(std::exchange(staged.file, nullptr));
    staged.placed = true;
    return 0;
  }
  // Taken meanwhile (a run beside this one): the file gets a name and
  // replaces that one, as the later of two runs does.
  if (error != EEXIST) return error;
  if (const int named = NameUnnamed(staged, folder); named != 0) return named;
  return std::nullopt;
}

std::optional<int> StagedOutputs::PlaceOnItsOwnName(Staged& staged, const OutputFolder& folder) {
  if (!staged.linked) return std::nullopt;
  // An earlier output of the set gave the name this very file (two links
  // of one name to one target): a rename onto another name of the same
  // file does nothing, and the temporary would stay. It goes instead;
  // the earlier output keeps, and takes back, what stood there.
  const FileIdentity standing = folder.IdentityOf(staged.name);
  if (!standing.known || standing != folder.IdentityOf(staged.temporary)) return std::nullopt;
  if (const int error = folder.Remove(staged.temporary); error != 0) return error;
  staged.temporary.clear();
  staged.placed = true;
  return 0;
}

int StagedOutputs::KeepOld(Staged& staged, const OutputFolder& folder) {
  // What stands there keeps a name of its own until the set is placed, so
  // that a later failure can put it back: a second name where the volume
  // has hard links, else the file itself moved aside.
  if (folder.KeepAs(staged.name, staged.kept) == 0) {
    staged.oldAt = staged.kept;
  } else if (const int error = folder.Replace(staged.name, staged.kept, synchronous_); error == 0) {
    staged.oldAt = staged.kept;
    staged.keptByMove = true;
  } else if (error != ENOENT) {  // gone meanwhile (another run's roll-back, a user): nothing to keep
    return error;
  }
  if (!staged.oldAt.empty()) CommitStep("kept");
  return 0;
}

int StagedOutputs::RenameIntoPlace(Staged& staged, const OutputFolder& folder) {
  // Where the volume renames only onto a free name, the old file has a name
  // of its own by now, so the target's name may be freed first; so may a
  // name that an earlier output of this set took (two members of one name),
  // which this one replaces.
  // A linked output whose name another of the set's gave its file (where
  // the volume tells no identities) is left beside it by the rename.
  const auto freeable = [&] { return !staged.oldAt.empty() || HeldBySet(staged, folder); };
  const int error = staged.linked ? PutInPlaceFully(folder, staged.temporary, staged.name, synchronous_)
                    : freeable()  ? PutInPlace(folder, staged.temporary, staged.name, synchronous_)
                                  : folder.Replace(staged.temporary, staged.name, synchronous_);
  if (error != 0) return error;
  staged.temporary.clear();
  staged.placed = true;
  return 0;
}

Status StagedOutputs::Commit(std::vector<fs::path>& written, std::vector<fs::path>& removed) {
  std::stable_partition(staged_.begin(), staged_.end(), [](const Staged& staged) { return !staged.last; });
  if (std::optional<Problem> problem = Record()) return RollBack(std::move(*problem));
  if (std::optional<Problem> problem = PlaceAll()) return RollBack(std::move(*problem));
  if (std::optional<Problem> problem = RetireAll()) return RollBack(std::move(*problem));
  if (synchronous_) {
    if (std::optional<Problem> problem = SyncFolders()) return RollBack(std::move(*problem));
  }
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (folders_[i].lock.held() && recorded_) folders_[i].lock.Append(JournalPlaced());
  }
  CommitStep("committed");
  RemoveKeptNames(removed);
  // Two members of one name (or a member named like the tar copy) wrote one
  // file. Unpack stages members that are one file in the folder (on a FAT
  // stick "a.txt" and "A.TXT") under one spelling, so equal names tell.
  std::set<std::pair<std::size_t, Name>> named;
  for (const Staged& staged : staged_) {
    if (named.emplace(staged.folder, staged.name).second) written.push_back(Target(staged));
  }
  staged_.clear();
  retired_.clear();
  folders_.KeepMade();
  Discard();
  return Status::Ok();
}

std::optional<Problem> StagedOutputs::PlaceAll() {
  for (Staged& staged : staged_) {
    const OutputFolder* where = nullptr;
    if (const int error = Reach(staged.folder, where); error != 0)
      return ReachFailure(staged.folder, error, Target(staged), staged.member);
    if (const int error = Place(staged, *where); error != 0)
      return error == ELOOP ? LinkFailure(Target(staged), staged.member) : Failure(Target(staged), error, staged.member);
    CommitStep("placed");
  }
  return std::nullopt;
}

std::optional<Problem> StagedOutputs::RetireAll() {
  for (Retired& retired : retired_) {
    if (retired.kept.empty()) continue;
    const OutputFolder* where = nullptr;
    if (const int error = Reach(retired.folder, where); error != 0)
      return Failure(PathOf(retired.folder) / retired.name, error);
    const int error = where->Replace(retired.name, retired.kept, synchronous_);
    if (error == ENOENT) continue;  // gone meanwhile
    if (error != 0) return Failure(PathOf(retired.folder) / retired.name, error);
    retired.moved = true;
    CommitStep("retired");
  }
  return std::nullopt;
}

std::optional<Problem> StagedOutputs::SyncFolders() {
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    const OutputFolder* folder = nullptr;
    if (const int error = Reach(i, folder); error != 0) return Failure(PathOf(i), error);
    if (const int error = folder->Sync(); error != 0 && !NoFolderSync(error)) return Failure(PathOf(i), error);
  }
  return std::nullopt;
}

void StagedOutputs::RemoveKeptNames(std::vector<fs::path>& removed) {
  for (Staged& staged : staged_) {
    if (staged.oldAt.empty()) continue;
    const OutputFolder* folder = nullptr;
    if (Reach(staged.folder, folder) == 0) folder->Remove(staged.oldAt);
    staged.oldAt.clear();
    CommitStep("cleaned");
  }
  for (Retired& retired : retired_) {
    if (!retired.moved) continue;
    const OutputFolder* folder = nullptr;
    if (Reach(retired.folder, folder) == 0) folder->Remove(retired.kept);
    removed.push_back(PathOf(retired.folder) / retired.name);
    retired.moved = false;
    CommitStep("cleaned");
  }
}

Problem StagedOutputs::RollBack(Problem problem) {
  if (recorded_) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      if (folders_[i].lock.held()) folders_[i].lock.Append(JournalTakingBack());
    }
  }
  for (auto it = retired_.rbegin(); it != retired_.rend(); ++it) {
    const OutputFolder* folder = nullptr;
    if (!it->moved || Reach(it->folder, folder) != 0) continue;
    if (folder->Replace(it->kept, it->name, synchronous_) == 0) it->moved = false;
  }
  // Latest first, so that two outputs of one name end with the older file.
  for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
    const OutputFolder* folder = nullptr;
    if (Reach(it->folder, folder) != 0) continue;
    TakeBack(*it, *folder);
  }
  Discard();
  return problem;
}

void StagedOutputs::TakeBack(Staged& staged, const OutputFolder& folder) {
  if (staged.placed) {
    TakeBackPlaced(staged, folder);
  } else if (!staged.oldAt.empty()) {
    // Kept but not yet replaced: a second name goes, a file moved aside comes back.
    const int error = staged.keptByMove ? folder.Replace(staged.oldAt, staged.name, synchronous_)
                                        : folder.Remove(staged.oldAt);
    if (error == 0) staged.oldAt.clear();
  }
  if (!staged.placed && !staged.temporary.empty() && folder.Remove(staged.temporary) == 0) staged.temporary.clear();
  if (recorded_ && staged.oldAt.empty() && staged.temporary.empty()) Note(staged.folder, JournalSettled(staged.entry));
  CommitStep("taken back");
}

void StagedOutputs::TakeBackPlaced(Staged& staged, const OutputFolder& folder) {
  // Only our own file is taken back: a run beside this one may have put
  // its output there since, and that one stays.
  const FileIdentity now = folder.IdentityOf(staged.name);
  const bool ours = !staged.identity.known || now == staged.identity;
  if (!staged.oldAt.empty()) {
    const int error = !ours          ? folder.Remove(staged.oldAt)
                      : staged.linked ? PutInPlaceFully(folder, staged.oldAt, staged.name, synchronous_)
                                      : PutInPlace(folder, staged.oldAt, staged.name, synchronous_);
    if (error == 0) staged.oldAt.clear();
  } else if (ours && !staged.hadOld) {
    folder.Remove(staged.name);
  }
}

void StagedOutputs::Discard() {
  // A file that cannot be removed now is left to a later run: the lock
  // files stay, with their journals, as a dead run's would.
  bool leftover = false;
  const auto gone = [](int error) { return error == 0 || error == ENOENT; };
  for (Staged& staged : staged_) {
    if (staged.file != nullptr) std::fclose(std::exchange(staged.file, nullptr));
    const bool temporary = !staged.placed && !staged.temporary.empty();
    if (!temporary && staged.oldAt.empty()) continue;
    const OutputFolder* folder = nullptr;
    if (Reach(staged.folder, folder) != 0) {
      leftover = true;
      continue;
    }
    if (temporary && !gone(folder->Remove(staged.temporary))) leftover = true;
    if (!staged.oldAt.empty()) leftover = true;  // the roll-back could not put it back
  }
  for (const Retired& retired : retired_) {
    if (retired.moved) leftover = true;
  }
  staged_.clear();
  retired_.clear();
  // The folders made, deepest (latest made) first; then the lock files,
  // whose journals covered everything until now.
  folders_.RemoveMade();
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    FolderTree::Node& root = folders_[i];
    if (!root.lock.held()) continue;
    if (leftover) {
      root.lock.Release();
    } else {
      root.folder.DropLock(LockFileName(tag_), root.lock);
    }
  }
  recorded_ = false;
  unnamed_ = 0;
  folders_.Clear();
}

}  // namespace changetocon
