// Moves that every volume can make, built on the folder's own calls.
#pragma once

#include "Changetocon/write/OutputFolder.h"

namespace changetocon {

// Whether `name` is a file or a link: what a move may take or replace, never a folder.
bool IsFileOrLink(const OutputFolder& folder, const OutputFolder::Name& name);

// Puts `from` in the place of `to`. Where the volume renames only onto a
// free name, a file or link at `to` is removed first: only for callers
// that keep what `to` held elsewhere (or mean to lose it). Nothing when
// `from` is gone (ENOENT). Returns 0 or errno.
int PutInPlace(const OutputFolder& folder, const OutputFolder::Name& from, const OutputFolder::Name& to,
               bool writeThrough);

// PutInPlace where `from` may be another name of the file at `to` (hard
// links of one unpack): a rename between two names of one file does
// nothing (POSIX), so `from` is removed when it is still there after.
int PutInPlaceFully(const OutputFolder& folder, const OutputFolder::Name& from, const OutputFolder::Name& to,
                    bool writeThrough);

}  // namespace changetocon
