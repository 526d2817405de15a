// What stands at an output's name before a conversion, looked at without
// writing, creating or holding anything: for telling a technician what the
// set's commit will replace or remove, and what will stop it, before it
// runs. The answers follow the writer's own rules (OutputWriter.h).
#pragma once

#include <cstdint>
#include <filesystem>

namespace changetocon {

struct StandingEntry {
  enum class Kind { None, File, Link, Folder, Other };
  Kind kind = Kind::None;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970, UTC
  bool readOnly = false;      // the writer neither replaces nor removes it (Windows' read-only mark)
  bool inUse = false;         // held by another program without sharing deletion (Windows)
};

// The entry at `path`, never followed through a link.
StandingEntry LookAtEntry(const std::filesystem::path& path);

// Whether the existing folder `folder` lets this process make files in it,
// where the system can tell without trying (POSIX permissions); true where
// it cannot (Windows: its access lists are learned only by writing).
bool FolderTakesNewFiles(const std::filesystem::path& folder);

}  // namespace changetocon
