// The names a writing run gives its own files and the list its lock file
// keeps (LeftoverSweeper.h removes what a killed run left behind).
//
// A run is known by its tag, "PID-RANDOM" (the process number in decimal,
// a dash, eight lower-case hex digits). Its temporaries and the second
// names it keeps for replaced files are hidden names built on the output's
// name: ".abc.con.ctc-TAG-N.new" and ".abc.con.ctc-TAG-N.old", N counting in
// decimal. While it writes below a folder, the run holds a lock file
// ".ctc-TAG.lock" there, and appends to it each file it is about to make
// (and each folder it made), by folder and name, before making it.
//
// A lock file that nobody holds, and whose first line names its own
// identity, belongs to a dead run: the files it lists
// that still carry that run's exact name shape are removed, then the
// folders it made where they are empty, then the lock file. Nothing else is
// ever removed: a name of the same look that no dead run's list claims may
// be a user's file or an unpacked member, and stays.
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

// A lock file's first line: the lock file's own identity, which a file
// made any other way (a copy, an unpacked member of the same name) cannot
// know beforehand. A lock file without it is never taken for a run's.
std::string RunListHeader(const FileIdentity& lock);

// A lock file's list. Folders are numbered in the order listed, from 1 (0
// is the lock file's own folder), each named by its parent's number and its
// name, so that every entry is as long as one name however deep it lies.
// A folder is listed as made by the run ('D') or as there before ('P').
std::string RunListFolder(bool made, std::size_t parent, const OutputFolder::Name& name);
// A file the run is about to make in folder `folder` ('F').
std::string RunListFile(std::size_t folder, const OutputFolder::Name& name);

struct RunList {
  struct Folder {
    std::size_t parent = 0;
    OutputFolder::Name name;
    bool made = false;
  };
  struct File {
    std::size_t folder = 0;
    OutputFolder::Name name;
  };
  FileIdentity lock;  // from the first line; unknown without one
  std::vector<Folder> folders;  // folder n is folders[n - 1]
  std::vector<File> files;
};
// The entries of a lock file's content, up to the first that is not whole
// and sound (a run killed while appending leaves half an entry).
RunList ParseRunList(std::string_view content);

}  // namespace changetocon
