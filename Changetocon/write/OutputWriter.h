// The only code that creates output files: the transaction that puts a
// set of outputs in place (how they are named: OutputNames.h). Each output is written to a
// temporary file beside its target and put in place only when all of them
// are written, each by one rename over its target: at every instant an
// output is its old content or its new one, never missing nor partial,
// whatever stops the process. Until the whole set is placed, each replaced
// file keeps a second name (a hard link), so a failure the process lives
// through puts every earlier output back. A replacing file takes the
// replaced one's permissions (and owner and group where it may).
//
// An output whose name is free starts, on Linux, as an unnamed file that
// gets its name in one step. Other temporaries and kept names are hidden
// files named after the output and the run, listed in the run's lock file
// before they are made (see RunFiles.h): the next run writing into the
// folder removes what a killed run listed, and nothing else.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/MemberSlots.h"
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
  // OpenIn for a target path.
  Status Open(const std::filesystem::path& target, std::size_t& handle);
  Status Write(std::size_t handle, ConstByteSpan bytes);
  Status Close(std::size_t handle);
  // Open, write and close in one step.
  Status Stage(const std::filesystem::path& target, ConstByteSpan bytes);
  // Puts this output after all others when committing.
  void CommitLast(std::size_t handle) { staged_.at(handle).last = true; }
  // Puts every closed temporary in place, in the order staged (those
  // marked last at the end), and appends the targets to `written`, each once.
  Status Commit(std::vector<std::filesystem::path>& written);
  // Removes every temporary not yet in place, and the folders made.
  void Discard();

  // The errno value behind the last failure (0 when none).
  int lastError() const { return lastError_; }

 private:
  // Folders below one opened by path are known by their parent and name,
  // and only a few are held open at a time: reopened on demand, never
  // through a link. A deep or wide unpack needs neither a descriptor per
  // folder nor its whole path per folder.
  struct FolderState {
    OutputFolder folder;  // open: a folder opened by path always, others while cached
    std::size_t parent = 0;  // its own index for a folder opened by path
    std::size_t root = 0;    // the folder opened by path it lies in
    Name name;               // in the parent
    bool created = false;
    std::size_t listed = 0;  // its number in the root's list; 0 while not listed
    RunLock lock;            // roots only: held once anything is made below
    std::size_t listCount = 0;  // roots only: folders listed
  };
  struct Staged {
    std::size_t folder = 0;
    Name name;
    Name temporary;  // empty while the file has no name (it stays open until placed)
    Name kept;  // the replaced file's second name, while it has one
    bool keptByMove = false;
    std::string member;
    std::FILE* file = nullptr;
    FileIdentity identity;
    bool placed = false;
    bool last = false;
  };

  std::filesystem::path PathOf(std::size_t folder) const;
  std::filesystem::path Target(const Staged& staged) const { return PathOf(staged.folder) / staged.name; }
  // The open folder `index`, reopened when it is not; 0 or errno.
  int Reach(std::size_t index, const OutputFolder*& folder);
  void Admit(std::size_t index);
  Problem Failure(const std::filesystem::path& file, int error, std::string_view member = {});
  Problem LinkFailure(const std::filesystem::path& link, std::string_view member);
  Problem IsPackage(const std::filesystem::path& target, std::string_view member);
  bool HoldsPackage(const OutputFolder& folder, const Name& name) const;
  Status Prepare(std::size_t folder);
  // The folder's number in its root's lock file list, listing it (and the
  // folders above it) when it is not yet; 0 or errno.
  int ListFolder(std::size_t folder, std::size_t& id);
  // Lists a file about to be made in `folder`; 0 or errno.
  int Record(std::size_t folder, const Name& name);
  Problem RollBack(Problem problem);
  Name NameFor(const Name& output, RunFileKind kind);

  // Folders below a root held open at once.
  static constexpr std::size_t kOpenFolders = 8;
  std::vector<std::size_t> open_;  // least recently used first

  std::filesystem::path package_;
  FileIdentity packageFile_;
  bool synchronous_;
  std::string tag_;  // PID-RANDOM: this run's mark on its files
  std::size_t sequence_ = 0;
  int lastError_ = 0;
  std::vector<std::unique_ptr<FolderState>> folders_;
  std::map<std::pair<std::size_t, Name>, std::size_t> subfolders_;
  std::vector<Staged> staged_;
};

// Stages every filled slot, in output order, under the package's base name.
Status StageOutputs(const MemberSlots& slots, const std::filesystem::path& directory,
                    const std::filesystem::path& packageFileName, StagedOutputs& outputs);

// The steps of placing a set, for tests that stop a run at each of them in
// turn: "staged" (a temporary written), "kept" (a replaced file given its
// second name), "placed" (one output renamed into place), "committed"
// (all placed, before the second names go), "cleaned" (one second name
// removed). The hook runs on the writing thread; null by default.
void SetCommitStepHookForTesting(std::function<void(std::string_view step)> hook);

}  // namespace changetocon
