// The file-system calls the writer relies on that some volumes lack (FAT
// and exFAT sticks, network shares, FUSE file systems): each has a
// fallback, found by trying the call, never by the volume's name. Tests
// switch a call off to make it fail as such a volume answers, so that every
// fallback runs on any machine.
#pragma once

namespace changetocon {

struct FolderFeatures {
  bool hardLinks = true;    // a second name for a file (link, CreateHardLink)
  bool unnamedFiles = true; // a file made without a name and named when placed (O_TMPFILE)
  bool exchange = true;     // swapping two names in one step (RENAME_EXCHANGE)
  bool locks = true;        // advisory locks on a lock file (flock; a handle shared with nobody)
  bool permissions = true;  // a mode, owner and group for a file (fchmod, fchown)
  bool replacingRename = true;  // a rename over an existing file (POSIX rename; MoveFileEx REPLACE_EXISTING)
  bool syncFolder = true;   // fsync of a folder
};

// What the writer may use; all true unless a test says otherwise.
const FolderFeatures& EnabledFolderFeatures();
void SetFolderFeaturesForTesting(const FolderFeatures& features);

}  // namespace changetocon
