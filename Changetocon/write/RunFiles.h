// The names a writing run gives its own files (Journal.h is what its lock
// file holds; Recovery.h settles what a killed run left behind).
//
// A run is known by its tag, "PID-RANDOM" (the process number in decimal,
// a dash, eight lower-case hex digits). Its temporaries and the second
// names it keeps for replaced files are hidden names built on the output's
// name: ".abc.con.ctc-TAG-N.new" and ".abc.con.ctc-TAG-N.old", N counting in
// decimal. While it writes below a folder, the run holds a lock file
// ".ctc-TAG.lock" there, and appends to it each file it is about to make
// (and each folder it made), by folder and name, before making it.
//
// Names of these shapes are the tool's own: an unpacked member never takes
// one, so no package can plant a lock file or a run's file in a folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/write/OutputFolder.h"

namespace changetocon {

enum class RunFileKind { Temporary, Kept };

// A new run's tag.
std::string NewRunTag();

OutputFolder::Name LockFileName(std::string_view tag);

// The hidden name of a run's file for `output`.
OutputFolder::Name RunFileName(const OutputFolder::Name& output, std::string_view tag, std::size_t sequence,
                               RunFileKind kind);

// The tag of a lock file's name of the exact shape; empty for any other name.
std::string TagOfLockFile(const OutputFolder::Name& name);

// True when `name` has the exact shape of a temporary or kept name of the
// run `tag`.
bool IsRunFileOf(const OutputFolder::Name& name, std::string_view tag);

// The tag of a run file's name of the exact shape (a temporary, a kept
// name or a lock file); empty for any other name.
std::string TagOfRunFile(const OutputFolder::Name& name);

}  // namespace changetocon
