#include "Changetocon/write/Recovery.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "Changetocon/core/DecimalText.h"
#include "Changetocon/core/PathText.h"
#include "Changetocon/write/FolderMoves.h"
#include "Changetocon/write/Journal.h"
#include "Changetocon/write/RunFiles.h"
#include "Changetocon/write/RunLiveness.h"

namespace changetocon {

namespace fs = std::filesystem;
using Name = OutputFolder::Name;

namespace {

// The folder numbered `id` in `journal`, opened below `top` without
// following links; null when it cannot be. `slots` hold the folders opened
// on the way.
const OutputFolder* OpenListed(const OutputFolder& top, const Journal& journal, std::size_t id,
                               OutputFolder (&slots)[2]) {
  std::vector<const Name*> path;
  for (; id != 0; id = journal.folders[id - 1].parent) path.push_back(&journal.folders[id - 1].name);
  const OutputFolder* where = &top;
  for (std::size_t i = 0; i < path.size(); ++i) {
    OutputFolder& next = slots[i % 2];
    if (where->OpenExisting(*path[path.size() - 1 - i], next) != 0) return nullptr;
    where = &next;
  }
  return where;
}

bool Exists(const OutputFolder& folder, const Name& name) { return folder.KindOf(name) != EntryKind::None; }

enum class Placement { NotPlaced, Swapped, Moved };

class DeadRun {
 public:
  DeadRun(const OutputFolder& top, const Journal& journal, std::string_view tag)
      : top_(top), journal_(journal), tag_(tag), placements_(Placements()) {}

  // Leftovers of a run that had moved nothing: its temporaries and the
  // folders it made. Returns how many files went.
  std::uint64_t RemoveStaged() {
    std::uint64_t removed = 0;
    ForEachFile([&](const OutputFolder& folder, const Name& name) {
      if (IsRunFileOf(name, tag_) && IsFileOrLink(folder, name) && folder.Remove(name) == 0) ++removed;
    });
    return removed;
  }

  void RemoveMadeFolders() {
    // The latest made (the deepest) first, where empty.
    for (std::size_t id = journal_.folders.size(); id > 0; --id) {
      const Journal::Folder& made = journal_.folders[id - 1];
      if (!made.made) continue;
      OutputFolder above[2];
      const OutputFolder* parent = OpenListed(top_, journal_, made.parent, above);
      if (parent != nullptr && parent->KindOf(made.name) == EntryKind::Folder) parent->RemoveFolder(made.name);
    }
  }

  // Every move of the record done and the replaced files removed.
  std::uint64_t Finish() {
    std::uint64_t outputs = 0;
    ForEachEntry([&](const OutputFolder& folder, const Journal::Entry& entry, Placement placement) {
      if (entry.retire) {
        if (Exists(folder, entry.kept)) {
          folder.Remove(entry.kept);
        } else if (IsFileOrLink(folder, entry.target)) {
          folder.Remove(entry.target);  // its move aside had not happened
        }
        return;
      }
      ++outputs;
      if (placement == Placement::NotPlaced) PutInPlaceFully(folder, entry.temporary, entry.target, false);
      if (placement == Placement::Swapped) folder.Remove(entry.temporary);  // it holds the replaced file
      if (!entry.kept.empty() && IsFileOrLink(folder, entry.kept)) folder.Remove(entry.kept);
    });
    return outputs;
  }

  // Every move of the record taken back, latest first.
  std::uint64_t Undo() {
    std::uint64_t files = 0;
    ForEachEntry(
        [&](const OutputFolder& folder, const Journal::Entry& entry, Placement placement) {
          if (entry.retire) {
            if (IsFileOrLink(folder, entry.kept)) PutInPlaceFully(folder, entry.kept, entry.target, false);
            return;
          }
          ++files;
          switch (placement) {
            case Placement::Swapped:
              PutInPlaceFully(folder, entry.temporary, entry.target, false);
              break;
            case Placement::Moved:
              if (!entry.kept.empty() && IsFileOrLink(folder, entry.kept)) {
                PutInPlaceFully(folder, entry.kept, entry.target, false);
              } else if (entry.kept.empty()) {
                folder.Remove(entry.target);  // nothing stood there before
              }
              break;
            case Placement::NotPlaced:
              if (!entry.temporary.empty()) folder.Remove(entry.temporary);
              if (!entry.kept.empty() && IsFileOrLink(folder, entry.kept)) {
                // A second name (the target still has the file) or the file moved aside.
                if (Exists(folder, entry.target)) {
                  folder.Remove(entry.kept);
                } else {
                  PutInPlaceFully(folder, entry.kept, entry.target, false);
                }
              }
              break;
          }
        },
        true);
    return files;
  }

  // Whether every move not yet made can still be made: an unnamed
  // temporary went with its run.
  bool CanFinish() {
    bool can = true;
    ForEachEntry([&](const OutputFolder&, const Journal::Entry& entry, Placement placement) {
      if (!entry.retire && entry.temporary.empty() && placement == Placement::NotPlaced) can = false;
    });
    return can;
  }

  // The replaced files of a set that was whole when its run died.
  void RemoveKept() {
    ForEachEntry([&](const OutputFolder& folder, const Journal::Entry& entry, Placement placement) {
      if (placement == Placement::Swapped && !entry.retire) folder.Remove(entry.temporary);
      if (!entry.kept.empty() && IsFileOrLink(folder, entry.kept)) folder.Remove(entry.kept);
    });
  }

 private:
  template <typename Visit>
  void ForEachFile(Visit&& visit) {
    std::size_t openId = 0;
    OutputFolder slots[2];
    const OutputFolder* where = &top_;
    for (const Journal::File& file : journal_.files) {
      if (file.folder != openId) {
        // Reopened only when the folder changes: most files share one.
        where = OpenListed(top_, journal_, file.folder, slots);
        openId = file.folder;
      }
      if (where != nullptr) visit(*where, file.name);
    }
  }

  // Only entries whose own names have the dead run's shapes: a journal
  // never moves a file of anyone else's. An unnamed temporary has no name.
  bool Sound(const Journal::Entry& entry) const {
    if (!entry.kept.empty() && !IsRunFileOf(entry.kept, tag_)) return false;
    return entry.retire || entry.temporary.empty() || IsRunFileOf(entry.temporary, tag_);
  }

  // Where each entry stands, read once before anything of the run is
  // touched, in the order the run made its moves: they went one by one, so
  // only the first entry not known placed can have been swapped without its
  // mark reaching the journal.
  std::vector<Placement> Placements() const {
    std::vector<Placement> placements(journal_.entries.size(), Placement::NotPlaced);
    bool settled = false;
    for (std::size_t i = 0; i < journal_.entries.size(); ++i) {
      const Journal::Entry& entry = journal_.entries[i];
      OutputFolder slots[2];
      const OutputFolder* folder = OpenListed(top_, journal_, entry.folder, slots);
      if (entry.retire || folder == nullptr || !Sound(entry)) continue;
      if (entry.temporary.empty()) {
        // An unnamed file was named in one step: placed when its name stands.
        if (IsFileOrLink(*folder, entry.target)) placements[i] = Placement::Moved;
      } else if (journal_.swapped.contains(i)) {
        placements[i] = Placement::Swapped;
      } else if (!Exists(*folder, entry.temporary)) {
        placements[i] = Placement::Moved;
      } else if (!settled) {
        settled = true;
        const FileIdentity now = folder->IdentityOf(entry.temporary);
        if (!entry.kept.empty() && Exists(*folder, entry.target) && now.known && entry.inode != 0 &&
            now.inode != entry.inode)
          placements[i] = Placement::Swapped;
      }
    }
    return placements;
  }

  template <typename Visit>
  void ForEachEntry(Visit&& visit, bool latestFirst = false) {
    for (std::size_t n = 0; n < journal_.entries.size(); ++n) {
      const std::size_t i = latestFirst ? journal_.entries.size() - 1 - n : n;
      const Journal::Entry& entry = journal_.entries[i];
      OutputFolder slots[2];
      const OutputFolder* folder = OpenListed(top_, journal_, entry.folder, slots);
      if (folder != nullptr && Sound(entry) && !journal_.settled.contains(i)) visit(*folder, entry, placements_[i]);
    }
  }

  const OutputFolder& top_;
  const Journal& journal_;
  std::string tag_;
  std::vector<Placement> placements_;  // one pass settles the run: read before it
};

// A lock file of the writer before journals: "I<device>:<inode>" and the
// same folder and file lines. Its temporaries are removed as a dead run's.
std::string AsJournal(std::string_view content, std::string_view tag) {
  std::string journal;
  if (content.empty() || content.front() != 'I') {
    journal = content;
  } else if (const std::size_t end = content.find('\n'); end != std::string_view::npos) {
    journal = "T";
    journal += tag;
    journal += "|\n";
    journal += content.substr(end + 1);
  }
  return journal;
}

// The process number of a folder's case probe (FolderCase.h),
// ".ctc-case-PID-N[-é].probe"; empty for any other name.
std::string ProbeOwner(const Name& name) {
  const Name prefix = {'.', 'c', 't', 'c', '-', 'c', 'a', 's', 'e', '-'};
  const Name suffix = {'.', 'p', 'r', 'o', 'b', 'e'};
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return {};
  // At most ten digits (2^32 - 1 has ten), then a dash.
  const std::size_t dash = name.find(Name::value_type('-'), prefix.size());
  if (dash == name.npos || dash - prefix.size() > 10) return {};
  const auto digits = std::basic_string_view<Name::value_type>(name).substr(prefix.size(), dash - prefix.size());
  if (!ReadDecimal(digits)) return {};
  std::string pid;
  for (const auto unit : digits) pid.push_back(static_cast<char>(unit));
  return pid;
}

// Does what the dead run's journal calls for: without the whole record the
// staged files go (nothing had moved); with it, the set is finished, or
// taken back when its run began to or the moves cannot all be made.
void Settle(DeadRun& run, const Journal& journal, RecoveredSet& settled) {
  if (!journal.recordComplete) {
    settled.kind = RecoveryKind::Undone;
    settled.files = run.RemoveStaged();
    run.RemoveMadeFolders();
  } else if (journal.placed) {
    run.RemoveKept();
    run.RemoveStaged();
    settled.files = 0;  // the set was whole: only leftovers went
  } else if (journal.takingBack || !run.CanFinish()) {
    settled.kind = RecoveryKind::Undone;
    settled.files = run.Undo() + run.RemoveStaged();
    run.RemoveMadeFolders();
  } else {
    settled.kind = RecoveryKind::Completed;
    settled.files = run.Finish();
    run.RemoveStaged();
  }
}

}  // namespace

void SettleDeadRuns(const OutputFolder& folder, std::string_view ownTag, std::vector<RecoveredSet>& recovered) {
  for (const Name& name : folder.Names()) {
    // A probe of how the folder compares names, left by a run killed in the
    // instant it stood: empty, and its process gone.
    if (const std::string owner = ProbeOwner(name); !owner.empty()) {
      if (folder.KindOf(name) == EntryKind::File && !RunMayLive(owner + "-", "")) folder.Remove(name);
      continue;
    }
    const std::string tag = TagOfLockFile(name);
    if (tag.empty() || tag == ownTag) continue;
    RunLock lock;
    std::string content;
    const int taken = folder.TakeDeadLock(name, lock, content);
    if (taken != 0 && taken != ENOLCK) continue;  // alive, or not a lock file
    const Journal journal = ParseJournal(AsJournal(content, tag));
    if (taken == ENOLCK && RunMayLive(tag, journal.host)) continue;
    if (!journal.headed) {
      // Empty or unreadable, of the exact shape, its run gone: it lists
      // nothing that can be trusted, and only the lock file itself goes.
      folder.DropLock(name, lock);
      continue;
    }
    if (journal.tag != tag) continue;  // a lock file copied under another run's name: not its own
    DeadRun run(folder, journal, tag);
    RecoveredSet settled{.folder = PathToUtf8(folder.path())};
    Settle(run, journal, settled);
    if (settled.files > 0) recovered.push_back(std::move(settled));
    folder.DropLock(name, lock);
  }
}

// A batch writes package after package into one folder, and reading a
// folder of thousands of outputs for each would cost more than the
// conversions' own directory work; a window's conversions, seconds apart,
// each look.
constexpr auto kSweepInterval = std::chrono::seconds(2);

bool SweepDue(const OutputFolder& folder) {
  static std::mutex mutex;
  static std::map<std::tuple<fs::path, std::uint64_t, std::uint64_t>, std::chrono::steady_clock::time_point> swept;
  const auto now = std::chrono::steady_clock::now();
  // Known by its path as given and by what the open folder is, with no
  // lookup of every part of the path for each package: a stick mounted
  // anew, or a folder made again where another was, is looked at again.
  const FileIdentity identity = folder.IdentityOf(Name{'.'});
  if (!identity.known) return true;
  const auto key = std::make_tuple(folder.path(), identity.device, identity.inode);
  const std::lock_guard lock(mutex);
  const auto [found, added] = swept.try_emplace(key, now);
  if (!added && now - found->second < kSweepInterval) return false;
  found->second = now;
  return true;
}

}  // namespace changetocon
