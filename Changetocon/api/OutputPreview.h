// What a conversion is about to do to its output folder, found out before
// it runs and without writing or holding anything there: the files it will
// write, which existing files they replace, which files of an earlier
// conversion of the set it removes, and what would stop it. A window shows
// this before "convert", as a file manager shows a replace prompt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "Changetocon/api/Changetocon.h"

namespace changetocon {

enum class OutputAction {
  WriteNew,         // no file of that name yet
  Replace,          // an existing file is replaced
  Remove,           // an earlier output of the set this conversion does not make
  ReplaceOrRemove,  // exists and goes either way; the package was not read (a batch)
};

// What stops the conversion at this output: the whole set then fails and
// nothing is written.
enum class OutputBlock {
  None,
  ReadOnly,        // the file is marked read-only (Windows), which the writer never replaces
  InUse,           // another program holds the file without sharing its deletion (Windows)
  FolderInTheWay,  // a folder stands at the output's name
  IsPackage,       // the output would be the package itself
};

struct PlannedOutput {
  std::filesystem::path file;
  OutputAction action = OutputAction::WriteNew;
  // The file standing there now: its size and its last change, in seconds
  // since 1970 (UTC); both 0 when there is none.
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  OutputBlock blocked = OutputBlock::None;
};

enum class FolderState {
  Ready,        // an existing folder
  WillBeMade,   // missing: it is made before the first package is written
  NotAFolder,   // a file stands at the folder's path
  NotWritable,  // the folder takes no new files (its permissions; known only where the system tells)
};

struct OutputPreview {
  std::filesystem::path folder;  // where the outputs go
  FolderState folderState = FolderState::Ready;
  // Every output the package writes, in the writer's order, then every file
  // of its set it removes; the second package "ppp" beside it follows the
  // same way when it would be converted.
  std::vector<PlannedOutput> outputs;
  // The package read in memory as ListPackage reads it: its facts. Empty
  // from PreviewExistingOutputs.
  Report listing;

  // True when something in the plan stops the conversion.
  bool Blocked() const;
};

// Reads and converts the package in memory, as ConvertPackage would with
// these tables, and looks at the output folder (`outputDirectory`, or the
// package's own). Writes, locks and creates nothing. A package that cannot
// be read has no outputs; its listing says why.
OutputPreview PreviewOutputs(const std::filesystem::path& package,
                             const std::optional<std::filesystem::path>& outputDirectory,
                             const ConvertOptions& tables = {}, const EngineOptions& options = {});

// Looks again at the output folder of an earlier PreviewOutputs, without
// reading the packages again: the same outputs made, each name as it stands
// now (a file since made read-only, let go by the program that held it, or
// removed). The listing is the earlier one.
OutputPreview ResurveyOutputs(const OutputPreview& earlier);

// Without reading the package: every existing file of its set in the
// output folder, which the conversion replaces or removes (ReplaceOrRemove),
// with what would stop it. For a batch, where reading every package first
// would take as long as converting them.
OutputPreview PreviewExistingOutputs(const std::filesystem::path& package,
                                     const std::optional<std::filesystem::path>& outputDirectory);

}  // namespace changetocon
