#include "Changetocon/write/LeftoverSweeper.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "Changetocon/write/RunFiles.h"

namespace changetocon {

namespace fs = std::filesystem;
using Name = OutputFolder::Name;

namespace {

// The folder numbered `id` in `list`, opened below `top` without following
// links; null when it cannot be. `slots` hold the folders opened on the way.
const OutputFolder* OpenListed(const OutputFolder& top, const RunList& list, std::size_t id, OutputFolder (&slots)[2]) {
  std::vector<const Name*> path;
  for (; id != 0; id = list.folders[id - 1].parent) path.push_back(&list.folders[id - 1].name);
  const OutputFolder* where = &top;
  for (std::size_t i = 0; i < path.size(); ++i) {
    OutputFolder& next = slots[i % 2];
    if (where->OpenExisting(*path[path.size() - 1 - i], next) != 0) return nullptr;
    where = &next;
  }
  return where;
}

}  // namespace

void SweepDeadRuns(const OutputFolder& folder, std::string_view ownTag) {
  for (const Name& name : folder.Names()) {
    const std::string tag = TagOfLockFile(name);
    if (tag.empty() || tag == ownTag) continue;
    RunLock lock;
    std::string content;
    if (folder.TakeDeadLock(name, lock, content) != 0) continue;  // alive, or not a lock file
    const RunList list = ParseRunList(content);
    // A file of a lock's name that no run made is left as it is.
    if (!list.lock.known || list.lock != folder.IdentityOf(name)) continue;
    // Files first, each only where it still has the dead run's own name.
    std::size_t openId = 0;
    OutputFolder slots[2];
    const OutputFolder* where = &folder;
    for (const RunList::File& file : list.files) {
      if (!IsRunFileOf(file.name, tag)) continue;
      if (file.folder != openId || where == nullptr) {
        // Reopened only when the folder changes: most files share one.
        where = OpenListed(folder, list, file.folder, slots);
        openId = file.folder;
      }
      if (where == nullptr) continue;
      const EntryKind kind = where->KindOf(file.name);
      if (kind == EntryKind::File || kind == EntryKind::Link) where->Remove(file.name);
    }
    // Then the folders it made, the latest made (the deepest) first, where empty.
    for (std::size_t id = list.folders.size(); id > 0; --id) {
      const RunList::Folder& made = list.folders[id - 1];
      if (!made.made) continue;
      OutputFolder above[2];
      const OutputFolder* parent = OpenListed(folder, list, made.parent, above);
      if (parent != nullptr && parent->KindOf(made.name) == EntryKind::Folder) parent->RemoveFolder(made.name);
    }
    folder.DropLock(name, lock);
  }
}

// A batch writes package after package into one folder, and reading a
// folder of thousands of outputs for each would cost more than the
// conversions' own directory work.
bool SweepDue(const OutputFolder& folder) {
  static std::mutex mutex;
  static std::map<fs::path, std::chrono::steady_clock::time_point> swept;
  const auto now = std::chrono::steady_clock::now();
  std::error_code error;
  fs::path key = fs::weakly_canonical(folder.path().empty() ? fs::path(".") : folder.path(), error);
  if (error) key = folder.path();
  const std::lock_guard lock(mutex);
  const auto [found, added] = swept.try_emplace(key, now);
  if (!added && now - found->second < std::chrono::minutes(1)) return false;
  found->second = now;
  return true;
}

}  // namespace changetocon
