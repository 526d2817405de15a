// The only code that creates output files. Every output is written to a
// temporary file beside its target and put in place only when all of them
// are written, so a failure leaves earlier outputs as they were and no
// partial file behind. On Linux the temporaries have no name until then
// (O_TMPFILE) and take their target's name in one step; elsewhere, and past
// a few open outputs, they are named files renamed into place.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/MemberSlots.h"
#include "Changetocon/pipeline/NativeFile.h"

namespace changetocon {

class StagedOutputs {
 public:
  // `package` is never replaced: an output that names it is refused.
  explicit StagedOutputs(std::filesystem::path package) : package_(std::move(package)) {}
  ~StagedOutputs() { Discard(); }
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;

  // Starts a temporary file for `target`; `handle` names it in later calls.
  Status Open(const std::filesystem::path& target, std::size_t& handle);
  Status Write(std::size_t handle, ConstByteSpan bytes);
  Status Close(std::size_t handle);
  // Open, write and close in one step.
  Status Stage(const std::filesystem::path& target, ConstByteSpan bytes);
  // Puts this output after all others when committing.
  void CommitLast(std::size_t handle) { staged_.at(handle).last = true; }
  // Puts every closed temporary in place, in the order staged (those
  // marked last at the end), and appends the targets to `written`.
  Status Commit(std::vector<std::filesystem::path>& written);
  // Removes every temporary not yet in place.
  void Discard();

 private:
  struct Staged {
    std::filesystem::path target;
    std::filesystem::path temporary;  // empty for an unnamed file, which stays open until it is in place
    NativeFile file;
    bool placed = false;
    bool last = false;
  };
  // Unnamed temporaries stay open until the commit, so only the first
  // outputs of a set get one; the rest (an unpack of many members) are
  // named files, closed when written.
  static constexpr std::size_t kMaxUnnamed = 16;

  Problem Failure(const std::filesystem::path& file, int error, std::string detail = {}) const;
  Status OpenNamed(Staged& staged);

  std::filesystem::path package_;
  std::vector<Staged> staged_;
};

// The output file for a package file name and an extension: the name up to
// its last '.' (the whole name when it has none) plus the extension.
std::filesystem::path OutputPath(const std::filesystem::path& directory,
                                 const std::filesystem::path& packageFileName, std::string_view extension);

// Stages every filled slot, in output order, under the package's base name.
Status StageOutputs(const MemberSlots& slots, const std::filesystem::path& directory,
                    const std::filesystem::path& packageFileName, StagedOutputs& outputs);

// True when both paths name the same directory entry.
bool SameDirectoryEntry(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace changetocon
