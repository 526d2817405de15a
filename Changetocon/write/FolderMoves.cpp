#include "Changetocon/write/FolderMoves.h"

#include <cerrno>

namespace changetocon {

bool IsFileOrLink(const OutputFolder& folder, const OutputFolder::Name& name) {
  const EntryKind kind = folder.KindOf(name);
  return kind == EntryKind::File || kind == EntryKind::Link;
}

int PutInPlace(const OutputFolder& folder, const OutputFolder::Name& from, const OutputFolder::Name& to,
               bool writeThrough) {
  if (!IsFileOrLink(folder, from)) return ENOENT;
  const int error = folder.Replace(from, to, writeThrough);
  if (error == 0) return 0;
  if (!IsFileOrLink(folder, to)) return error;
  if (const int removed = folder.Remove(to); removed != 0) return error;
  return folder.Replace(from, to, writeThrough);
}

int PutInPlaceFully(const OutputFolder& folder, const OutputFolder::Name& from, const OutputFolder::Name& to,
                    bool writeThrough) {
  const int error = PutInPlace(folder, from, to, writeThrough);
  if (error == 0 && IsFileOrLink(folder, from)) return folder.Remove(from);
  return error;
}

}  // namespace changetocon
