// The only code that creates output files: the transaction that puts a
// set of outputs in place (how they are named: OutputNames.h). The set is
// the unit: a knitting machine reads a ".con" with the ".dst", ".dat" and
// ".yar" of the same pattern, so the folder holds the whole old set or the
// whole new one, whatever stops the process.
//
// Each output is written to a temporary beside its target. When all are
// written, the set's moves are recorded in the run's journal (its lock
// file, Journal.h), and only then made, each by one rename or swap: at every
// instant an output is its old content or its new one, never partial.
// Until the whole set is placed, each replaced file keeps a name of its
// own (the temporary's after a swap, a hard link, or the file itself moved
// aside where the volume has neither: never a copy, so the commit costs
// the same for any size). A failure the process lives through takes every
// move back; a run killed on the way is finished or undone by the next run
// writing into the folder (Recovery.h). An output of an earlier conversion
// that the set does not make is moved aside in the same commit and removed
// with the replaced files.
//
// An output may be staged as a second name of another output of the set
// (a hard link of an archive): where the volume takes hard links, its
// temporary is a hard link of the other's temporary, so that the commit
// places two names of one file; elsewhere a copy of that temporary.
//
// A replacing file takes the replaced one's permissions (and owner and
// group where it may). Temporaries and kept names are hidden files named
// after the output and the run, listed in the journal before they are made
// (RunFiles.h), so the next run removes what a killed run left, and nothing
// else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/EngineTypes.h"
#include "Changetocon/write/FolderTree.h"
#include "Changetocon/write/OutputFolder.h"
#include "Changetocon/write/RunFiles.h"

namespace changetocon {

class StagedOutputs {
 public:
  using Name = OutputFolder::Name;

  // `package` is never replaced: an output that names it, or whose entry is
  // the package's file under another name (a hard link, the file a link to
  // the package points to), is refused. `packageFile` identifies the open
  // package; when unknown, the file at `package` is looked at. With
  // `synchronous`, every file and folder reaches stable storage before it
  // is placed and before Commit returns.
  explicit StagedOutputs(std::filesystem::path package, bool synchronous = false, FileIdentity packageFile = {});
  ~StagedOutputs() { Discard(); }
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;

  // The folder `directory` (links on its way followed: the caller named it).
  Status Folder(const std::filesystem::path& directory, std::size_t& folder);
  // The folder `name` inside `parent`, created when missing; a link there
  // fails, naming `member`. Folders created are removed again by Discard.
  Status Subfolder(std::size_t parent, const Name& name, std::string_view member, std::size_t& folder);
  // Starts a temporary file for `name` in `folder`; `handle` names it in
  // later calls. For a member (`member` not empty) a link at `name` fails;
  // otherwise a link there is replaced, never followed.
  Status OpenIn(std::size_t folder, const Name& name, std::string_view member, std::size_t& handle);
  // Stages `name` in `folder` as a second name of the output `target`,
  // which is closed: a hard link of its temporary where the volume takes
  // one, else a copy of its bytes, read from its temporary. `handle` names
  // it, closed already. A linked output keeps the permissions and owner its
  // target took: they are one file's, and taking those of the file its own
  // name replaces would change the target's too. A copy takes them as any
  // output does. The names are checked as OpenIn checks them.
  Status StageLinkTo(std::size_t target, std::size_t folder, const Name& name, std::string_view member,
                     std::size_t& handle);
  // The bytes StageLinkTo may copy in all, where it cannot link: past
  // them it fails (LinkTargetsTooLarge, naming `member`), so that links
  // cannot make a small package write more than a large one.
  void LimitLinkCopies(std::uint64_t bytes) { copyAllowance_ = bytes; copyLimit_ = bytes; }
  // Whether the output `handle` is a second name of another output's file.
  // Whether `folder` takes a new file of a plain name (one of this run's
  // own, made and removed at once): tells a name the volume refuses from a
  // folder it refuses to write into.
  bool TakesPlainNames(std::size_t folder);
  // OpenIn for a target path.
  Status Open(const std::filesystem::path& target, std::size_t& handle);
  Status Write(std::size_t handle, ConstByteSpan bytes);
  Status Close(std::size_t handle);
  // Open, write and close in one step.
  Status Stage(const std::filesystem::path& target, ConstByteSpan bytes);
  // Puts this output after all others when committing.
  void CommitLast(std::size_t handle) { staged_.at(handle).last = true; }
  // Removes the file or link `target`, if one stands there when the set is
  // committed, in the same commit: an earlier output of the set that this
  // one does not make. Never the package, never a folder.
  Status Retire(const std::filesystem::path& target);
  // Puts every closed temporary in place, in the order staged (those
  // marked last at the end), and appends the targets to `written`, each
  // once, and the retired files that were removed to `removed`.
  Status Commit(std::vector<std::filesystem::path>& written, std::vector<std::filesystem::path>& removed);
  Status Commit(std::vector<std::filesystem::path>& written) {
    std::vector<std::filesystem::path> removed;
    return Commit(written, removed);
  }
  // Removes every temporary not yet in place, and the folders made.
  void Discard();

  // The errno value behind the last failure (0 when none).
  int lastError() const { return lastError_; }
  // What this run settled of killed runs' sets before writing.
  const std::vector<RecoveredSet>& recovered() const { return recovered_; }

 private:
  struct Staged {
    std::size_t folder = 0;
    Name name;
    Name temporary;  // empty for an unnamed file (open until placed), and once a swap gave its name away
    Name kept;       // the name recorded for what stands at `name`; empty when nothing did
    Name oldAt;      // where the replaced file is while the set is placed
    bool keptByMove = false;  // oldAt is the replaced file itself, not a second name
    bool hadOld = false;
    std::string member;
    std::FILE* file = nullptr;
    FileIdentity identity;
    std::uint64_t size = 0;
    std::size_t entry = 0;  // its number in its root's record
    bool placed = false;
    bool last = false;
    bool linked = false;  // a hard link of another output's temporary: one file with it
    bool closed = false;  // written whole
  };
  struct Retired {
    std::size_t folder = 0;
    Name name;
    Name kept;  // empty: nothing to remove there at commit
    std::size_t entry = 0;
    bool moved = false;
  };

  std::filesystem::path PathOf(std::size_t folder) const { return folders_.PathOf(folder); }
  std::filesystem::path Target(const Staged& staged) const { return PathOf(staged.folder) / staged.name; }
  int Reach(std::size_t index, const OutputFolder*& folder) { return folders_.Reach(index, folder); }
  Problem Failure(const std::filesystem::path& file, int error, std::string_view member = {});
  Problem LinkFailure(const std::filesystem::path& link, std::string_view member);
  // A folder that could not be reached for `target`: a link on the way
  // names the folder, any other failure the target.
  Problem ReachFailure(std::size_t folder, int error, const std::filesystem::path& target, std::string_view member);
  Problem IsPackage(const std::filesystem::path& target, std::string_view member);
  bool HoldsPackage(const OutputFolder& folder, const Name& name) const;
  Status Prepare(std::size_t folder);
  // The folder's number in its root's lock file list, listing it (and the
  // folders above it) when it is not yet; 0 or errno.
  int ListFolder(std::size_t folder, std::size_t& id);
  // Lists a file about to be made in `folder`; 0 or errno.
  int Record(std::size_t folder, const Name& name);
  Problem RollBack(Problem problem);
  // One output taken back: the earlier file put back, its temporary removed.
  void TakeBack(Staged& staged, const OutputFolder& folder);
  void TakeBackPlaced(Staged& staged, const OutputFolder& folder);
  // The steps of Commit after the record: every output placed, every
  // earlier output the set does not make moved aside, the folders synced;
  // a problem, or none. Then, all placed, the kept names removed.
  std::optional<Problem> PlaceAll();
  std::optional<Problem> RetireAll();
  std::optional<Problem> SyncFolders();
  void RemoveKeptNames(std::vector<std::filesystem::path>& removed);
  Name NameFor(const Name& output, RunFileKind kind);
  // Appends `record` to the journal of the root of `folder`; 0 or errno.
  int Note(std::size_t folder, const std::string& record);
  // Plans and records the set's moves; a problem, or none.
  std::optional<Problem> Record();
  // Looks at what stands at the output's name and plans a kept name for it.
  std::optional<Problem> PlanKept(Staged& staged);
  std::optional<Problem> PlanKept(Retired& retired);
  // Appends the record of the set's moves under `root` to its journal.
  std::optional<Problem> RecordRoot(std::size_t root);
  // Whether what stands at the output's name is an earlier output of this set.
  bool HeldBySet(const Staged& staged, const OutputFolder& folder) const;
  // Puts one output in place; 0 or errno.
  int Place(Staged& staged, const OutputFolder& folder);
  // The steps of Place that may end it: nothing when placing goes on, else
  // 0 (placed) or errno. An unnamed file linked to its name; a link whose
  // name already holds its file.
  std::optional<int> PlaceUnnamed(Staged& staged, const OutputFolder& folder);
  std::optional<int> PlaceOnItsOwnName(Staged& staged, const OutputFolder& folder);
  // Gives what stands at the output's name its kept name; 0 or errno.
  int KeepOld(Staged& staged, const OutputFolder& folder);
  // The temporary renamed to the output's name; 0 or errno.
  int RenameIntoPlace(Staged& staged, const OutputFolder& folder);
  // Gives an unnamed temporary a name; 0 or errno.
  int NameUnnamed(Staged& staged, const OutputFolder& folder);
  // What OpenIn and StageLinkTo check of a new output's name: not the
  // package, no folder, no link for a member. `kind` is what stands there.
  Status CheckNew(std::size_t folder, const Name& name, std::string_view member, const OutputFolder*& where,
                  EntryKind& kind);
  // A new temporary for `name`, listed first; null with the failure in `status`.
  std::FILE* CreateTemporary(std::size_t folder, const OutputFolder& where, const Name& name, std::string_view member,
                             Name& temporary, Status& status);
  // The link's temporary as a hard link of the target's; 0 or errno (the
  // caller copies then).
  int LinkTemporary(const Staged& target, Staged& link);
  // The target's bytes, read from its temporary, into the link's new file.
  Status CopyTemporary(const Staged& target, Staged& link, EntryKind kind);

  // An output whose name is free starts as an unnamed file (Linux) and is
  // named in one step when the set is placed: one operation on the folder
  // instead of a create and a rename, which matters when a batch's workers
  // all wait on one folder's lock. A killed run takes such files with it,
  // so a set holding one can only be undone (Recovery.h). They stay open
  // until placed, so only the first outputs of a set get one.
  static constexpr std::size_t kMaxUnnamed = 16;
  std::size_t unnamed_ = 0;
  std::uint64_t copyAllowance_ = UINT64_MAX;
  std::uint64_t copyLimit_ = UINT64_MAX;
  std::filesystem::path package_;
  FileIdentity packageFile_;
  bool synchronous_;
  std::string tag_;  // PID-RANDOM: this run's mark on its files
  std::size_t sequence_ = 0;
  int lastError_ = 0;
  FolderTree folders_;
  std::vector<Staged> staged_;
  std::vector<Retired> retired_;
  bool recorded_ = false;  // the journals hold the set's complete record
  std::vector<RecoveredSet> recovered_;
};

// The steps of placing a set, for tests that stop a run at each of them in
// turn: "staged" (a temporary written), "recorded" (the set's moves in the
// journal), "kept" (a replaced file given its second name or moved aside),
// "placed" (one output renamed into place), "retired" (an earlier output
// moved aside), "committed" (all placed, before the kept names go),
// "cleaned" (one kept name removed), "taken back" (one output of a failed
// set settled). The hook runs on the writing thread; null by default.
void SetCommitStepHookForTesting(std::function<void(std::string_view step)> hook);

}  // namespace changetocon
