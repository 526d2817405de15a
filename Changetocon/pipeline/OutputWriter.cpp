#include "Changetocon/pipeline/OutputWriter.h"

#include "Changetocon/core/PathText.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <type_traits>

#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <unistd.h>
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

fs::path DirectoryOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

Name Native(std::string_view ascii) { return Name(ascii.begin(), ascii.end()); }

std::string RunTag() {
  std::random_device seed;
  std::mt19937 random(seed());
#ifdef _WIN32
  const unsigned long pid = static_cast<unsigned long>(_getpid());
#else
  const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
  char text[40];
  std::snprintf(text, sizeof text, "%lu-%08x", pid, static_cast<unsigned>(random()));
  return text;
}

constexpr std::string_view kMark = ".ctc-";
constexpr std::string_view kNewSuffix = ".new";
constexpr std::string_view kKeptSuffix = ".old";
constexpr std::string_view kLockSuffix = ".lock";

Name LockName(std::string_view tag) { return Native(kMark) + Native(tag) + Native(kLockSuffix); }

bool EndsWith(const Name& name, std::string_view suffix) {
  const Name tail = Native(suffix);
  return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// The run tag in one of the writer's hidden names, or empty for any other name.
std::string TagOf(const Name& name) {
  if (name.empty() || name.front() != '.') return {};
  if (!EndsWith(name, kNewSuffix) && !EndsWith(name, kKeptSuffix) && !EndsWith(name, kLockSuffix)) return {};
  const std::size_t mark = name.rfind(Native(kMark));
  if (mark == Name::npos) return {};
  std::string rest;
  for (std::size_t i = mark + kMark.size(); i < name.size(); ++i) {
    const auto c = name[i];
    if (static_cast<std::make_unsigned_t<Name::value_type>>(c) > 0x7F) return {};
    rest.push_back(static_cast<char>(c));
  }
  // "PID-RANDOM-N.new", "PID-RANDOM-N.old" or "PID-RANDOM.lock".
  const std::size_t first = rest.find('-');
  if (first == std::string::npos) return {};
  std::size_t end = rest.find_first_of("-.", first + 1);
  if (end == std::string::npos) return {};
  return rest.substr(0, end);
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

// Whether to look for a killed run's leftovers in `folder` now. A batch
// writes package after package into one folder, and reading a folder of
// thousands of outputs for each would cost more than the conversions'
// own directory work: each folder is looked at once a minute at most.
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

}  // namespace

void SetCommitStepHookForTesting(std::function<void(std::string_view)> hook) { CommitStepHook() = std::move(hook); }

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

StagedOutputs::StagedOutputs(fs::path package, bool synchronous)
    : package_(std::move(package)), synchronous_(synchronous), tag_(RunTag()) {
  IgnoreFileSizeSignal();
}

fs::path StagedOutputs::Target(const Staged& staged) const { return folders_[staged.folder]->folder / staged.name; }

Problem StagedOutputs::Failure(const fs::path& file, int error) {
  lastError_ = error != 0 ? error : EIO;
  return Problem{.kind = ErrorKind::OutputFailed, .file = PathToUtf8(file), .osReason = OsErrorText(lastError_)};
}

Problem StagedOutputs::LinkFailure(const fs::path& link, std::string_view member) {
  lastError_ = ELOOP;
  return Problem{.kind = ErrorKind::LinkInTheWay, .file = PathToUtf8(link), .member = std::string(member)};
}

Name StagedOutputs::NameFor(const Name& output, std::string_view suffix) {
  // The output's name shows whose temporary it is; a long one is cut so
  // that the temporary's name never passes the file system's limit first.
  constexpr std::size_t kShown = 40;
  std::size_t shown = std::min(output.size(), kShown);
#ifndef _WIN32
  while (shown > 0 && shown < output.size() && (static_cast<unsigned char>(output[shown]) & 0xC0) == 0x80) --shown;
#endif
  return Native(".") + output.substr(0, shown) + Native(kMark) + Native(tag_) + Native("-") +
         Native(std::to_string(sequence_++)) + Native(suffix);
}

Status StagedOutputs::Prepare(FolderState& state) {
  if (state.lock.held()) return Status::Ok();
  if (const int error = state.folder.HoldLock(LockName(tag_), state.lock); error != 0)
    return Failure(state.folder.path(), error);
  if (state.created || !SweepDue(state.folder)) return Status::Ok();
  // Leftovers of killed runs: every hidden name of the writer's whose run
  // holds no lock any more.
  std::map<std::string, bool> alive;
  for (const Name& name : state.folder.Names()) {
    const std::string tag = TagOf(name);
    if (tag.empty() || tag == tag_) continue;
    auto [found, added] = alive.try_emplace(tag, true);
    if (added) found->second = state.folder.LockHeld(LockName(tag));
    if (!found->second && !EndsWith(name, kLockSuffix)) state.folder.Remove(name);
  }
  return Status::Ok();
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
  state->parent = folders_.size();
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
  auto state = std::make_unique<FolderState>();
  const OutputFolder& above = folders_.at(parent)->folder;
  if (const int error = above.OpenChild(name, state->folder, state->created); error != 0)
    return error == ELOOP ? Status(LinkFailure(above / name, member)) : Status(Failure(above / name, error));
  state->parent = parent;
  state->name = name;
  folder = folders_.size();
  folders_.push_back(std::move(state));
  subfolders_.emplace(key, folder);
  return Status::Ok();
}

Status StagedOutputs::OpenIn(std::size_t folder, const Name& name, std::string_view member, std::size_t& handle) {
  FolderState& state = *folders_.at(folder);
  const fs::path target = state.folder / name;
  if (SameDirectoryEntry(target, package_))
    return Problem{.kind = ErrorKind::OutputIsPackage, .file = PathToUtf8(target), .member = std::string(member)};
  const EntryKind kind = state.folder.KindOf(name);
  if (kind == EntryKind::Link && !member.empty()) return LinkFailure(target, member);
  // Never a folder: the new file would go into it.
  if (kind == EntryKind::Folder) return Failure(target, EISDIR);
  if (Status prepared = Prepare(state); !prepared.ok()) {
    prepared.problem().file = PathToUtf8(target);  // the output is what cannot be written
    return prepared;
  }
  Staged staged{.folder = folder, .name = name, .member = std::string(member)};
  if (kind == EntryKind::None && unnamed_ < kMaxUnnamed) {
    staged.file = state.folder.CreateUnnamed();
    if (staged.file != nullptr) ++unnamed_;
  }
  for (int attempt = 0; attempt < 3 && staged.file == nullptr; ++attempt) {
    staged.temporary = NameFor(name, kNewSuffix);
    errno = 0;
    staged.file = state.folder.CreateNew(staged.temporary);
    if (staged.file == nullptr && errno != EEXIST) break;
  }
  if (staged.file == nullptr) return Failure(target, errno);
  // Unbuffered: Write hands over large pieces, which a stream buffer
  // would only copy.
  std::setvbuf(staged.file, nullptr, _IONBF, 0);
  staged_.push_back(std::move(staged));
  handle = staged_.size() - 1;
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
    if (std::fwrite(bytes.data() + offset, 1, length, staged.file) != length) return Failure(Target(staged), errno);
  }
  return Status::Ok();
}

Status StagedOutputs::Close(std::size_t handle) {
  Staged& staged = staged_.at(handle);
  if (staged.file == nullptr) return Status::Ok();
  errno = 0;
  if (synchronous_) {
    if (const int error = SyncFile(staged.file); error != 0) return Failure(Target(staged), error);
  }
  staged.identity = IdentityOfFile(staged.file);
  if (staged.temporary.empty()) {
    // An unnamed file would vanish if closed: it stays open until placed.
    if (std::fflush(staged.file) != 0) return Failure(Target(staged), errno);
  } else {
    std::FILE* file = std::exchange(staged.file, nullptr);
    if (std::fclose(file) != 0) return Failure(Target(staged), errno);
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
    const OutputFolder& folder = folders_[staged.folder]->folder;
    const fs::path target = Target(staged);
    if (staged.temporary.empty()) {
      bool placed = false;
      if (const int error = PlaceUnnamed(staged, placed); error != 0) return RollBack(Failure(target, error));
      if (placed) {
        Step("placed");
        continue;
      }
    }
    // Looked at again: the folder may have changed since the output was opened.
    const EntryKind kind = folder.KindOf(staged.name);
    if (kind == EntryKind::Link && !staged.member.empty()) return RollBack(LinkFailure(target, staged.member));
    if (kind == EntryKind::Folder) return RollBack(Failure(target, EISDIR));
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
      Name kept = NameFor(staged.name, kKeptSuffix);
      bool moved = false;
      const int error = folder.KeepAs(staged.name, kept, moved);
      if (error == ENOENT) {
        // Gone meanwhile (another run's roll-back, a user): nothing to keep.
      } else if (error != 0) {
        return RollBack(Failure(target, error));
      } else {
        staged.kept = std::move(kept);
        staged.keptByMove = moved;
        Step("kept");
      }
    }
    if (const int error = folder.Replace(staged.temporary, staged.name, synchronous_); error != 0)
      return RollBack(Failure(target, error));
    staged.placed = true;
    staged.keptByMove = false;  // the name is taken by the new file now
    Step("placed");
  }
  if (synchronous_) {
    for (const auto& state : folders_) {
      if (!state->lock.held()) continue;
      if (const int error = state->folder.Sync(); error != 0) return RollBack(Failure(state->folder.path(), error));
    }
  }
  Step("committed");
  for (Staged& staged : staged_) {
    if (staged.kept.empty()) continue;
    folders_[staged.folder]->folder.Remove(staged.kept);
    staged.kept.clear();
    Step("cleaned");
  }
  for (const Staged& staged : staged_) written.push_back(Target(staged));
  staged_.clear();
  for (auto& state : folders_) state->created = false;  // they hold outputs now
  Discard();
  return Status::Ok();
}

int StagedOutputs::PlaceUnnamed(Staged& staged, bool& placed) {
  const OutputFolder& folder = folders_[staged.folder]->folder;
  // The name is free, as it was when the output was opened: the file takes
  // it in one step, which never replaces anything.
  int error = folder.LinkUnnamed(staged.file, staged.name);
  if (error == 0) {
    staged.placed = placed = true;
    std::fclose(std::exchange(staged.file, nullptr));
    return 0;
  }
  if (error != EEXIST) return error;
  // Something took the name meanwhile: the file gets a temporary name and
  // replaces it as any other output does.
  Name temporary = NameFor(staged.name, kNewSuffix);
  if ((error = folder.LinkUnnamed(staged.file, temporary)) != 0) return error;
  staged.temporary = std::move(temporary);
  std::fclose(std::exchange(staged.file, nullptr));
  return 0;
}

Problem StagedOutputs::RollBack(Problem problem) {
  // Latest first, so that two outputs of one name end with the older file.
  for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
    Staged& staged = *it;
    if (!staged.placed) continue;
    const OutputFolder& folder = folders_[staged.folder]->folder;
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
  for (Staged& staged : staged_) {
    if (staged.file != nullptr) std::fclose(std::exchange(staged.file, nullptr));
    const OutputFolder& folder = folders_[staged.folder]->folder;
    if (!staged.placed && !staged.temporary.empty()) folder.Remove(staged.temporary);
    if (!staged.kept.empty()) {
      if (staged.keptByMove) {
        folder.Replace(staged.kept, staged.name, false);
      } else {
        folder.Remove(staged.kept);
      }
    }
  }
  staged_.clear();
  unnamed_ = 0;
  // Lock files go first, then the folders made, deepest first.
  for (std::size_t i = folders_.size(); i-- > 0;) {
    FolderState& state = *folders_[i];
    if (state.lock.held()) {
      state.folder.Remove(LockName(tag_));
      state.lock.Release();
    }
    const bool remove = state.created && state.parent != i;
    { OutputFolder closed = std::move(state.folder); }
    if (remove) folders_[state.parent]->folder.RemoveFolder(state.name);
  }
  folders_.clear();
  subfolders_.clear();
}

fs::path OutputPath(const fs::path& directory, const fs::path& packageFileName, std::string_view extension) {
  fs::path::string_type name = packageFileName.filename().native();
  const auto dot = name.rfind(static_cast<fs::path::value_type>('.'));
  if (dot != fs::path::string_type::npos) name.resize(dot);
  return directory / fs::path(name + fs::path(extension).native());
}

fs::path OutputSetKey(const fs::path& directory, const fs::path& packageFileName) {
  return fs::path(SameFileKey(OutputPath(directory, packageFileName, {}).native()));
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
