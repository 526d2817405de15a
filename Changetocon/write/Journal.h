// What a writing run's lock file holds: its journal. A run appends to it
// before each step, so that whoever finds the run dead knows how far it came
// (Recovery.h) and can finish or undo its set, whatever package it was for.
//
//   T<tag>|<host>          the run's own tag (the lock file's name carries it
//                          too) and, for volumes without locks, what tells
//                          whether the run lives ("BOOT-ID:START-TIME")
//   D/P<parent>|<name>     a folder the run made (D) or found (P), numbered
//                          from 1 in the order listed; 0 is the lock's folder
//   F<folder>|<name>       a file the run is about to make (a temporary)
//   C<count>               the set's record begins: count entries follow
//   M<folder>|<temporary><target><kept>S<size>:<inode>
//                          one output: its temporary goes to target (empty:
//                          an unnamed file, which a killed run takes with
//                          it, so that its set can only be undone); what
//                          stands at target goes to kept (empty: nothing
//                          stood there); size and inode of the temporary
//   X<folder>|<target><kept>
//                          an output of an earlier conversion that the set
//                          does not make: moved to kept, then removed
//   E                      the record is complete: no move happens before
//   +<index>               entry index swapped into place (its temporary's
//                          name then holds the file it replaced)
//   B                      the run is taking its set back
//   -<index>               entry index is settled: taken back, or never
//                          moved and its temporary gone
//   K                      every entry is in place: only kept names are left
//
// Every record ends in a line feed; names are counted ("UNITS:BYTES\n"),
// never ended, so they may hold any byte. A run killed while appending
// leaves half a record: the journal is read up to the first that is not
// whole and sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/write/OutputFolder.h"

namespace changetocon {

std::string JournalHeader(std::string_view tag, std::string_view host);
std::string JournalFolder(bool made, std::size_t parent, const OutputFolder::Name& name);
std::string JournalFile(std::size_t folder, const OutputFolder::Name& name);
std::string JournalRecordBegins(std::size_t count);
std::string JournalMove(std::size_t folder, const OutputFolder::Name& temporary, const OutputFolder::Name& target,
                        const OutputFolder::Name& kept, std::uint64_t size, std::uint64_t inode);
std::string JournalRetire(std::size_t folder, const OutputFolder::Name& target, const OutputFolder::Name& kept);
std::string JournalRecordEnds();
std::string JournalSwapped(std::size_t index);
std::string JournalTakingBack();
std::string JournalSettled(std::size_t index);
std::string JournalPlaced();

struct Journal {
  struct Folder {
    std::size_t parent = 0;
    OutputFolder::Name name;
    bool made = false;
  };
  struct File {
    std::size_t folder = 0;
    OutputFolder::Name name;
  };
  struct Entry {
    std::size_t folder = 0;
    bool retire = false;          // an X entry: target is removed, not replaced
    OutputFolder::Name temporary;  // M only
    OutputFolder::Name target;
    OutputFolder::Name kept;       // empty: nothing stood at target
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
  };
  bool headed = false;  // a T line first
  std::string tag;
  std::string host;
  std::vector<Folder> folders;  // folder n is folders[n - 1]
  std::vector<File> files;
  std::vector<Entry> entries;
  bool recordComplete = false;  // E after exactly the count of entries C announced
  std::set<std::size_t> swapped;
  std::set<std::size_t> settled;
  bool takingBack = false;
  bool placed = false;
};

Journal ParseJournal(std::string_view content);

}  // namespace changetocon
