#include "Changetocon/write/FolderMoves.h"

#include <cerrno>

namespace changetocon {

int PutInPlace(const OutputFolder& folder, const OutputFolder::Name& from, const OutputFolder::Name& to,
               bool writeThrough) {
  const EntryKind source = folder.KindOf(from);
  if (source != EntryKind::File && source != EntryKind::Link) return ENOENT;
  const int error = folder.Replace(from, to, writeThrough);
  if (error == 0) return 0;
  const EntryKind target = folder.KindOf(to);
  if (target != EntryKind::File && target != EntryKind::Link) return error;
  if (const int removed = folder.Remove(to); removed != 0) return error;
  return folder.Replace(from, to, writeThrough);
}

}  // namespace changetocon
