/*
 * Lists the package files of a folder, walking it flat or recursively through one template and
 * sorting the result because directory iteration has no specified order.
 */
#include "Changetocon/api/PackageFolders.h"

#include <algorithm>
#include <system_error>

namespace changetocon {

namespace fs = std::filesystem;

namespace {

bool IsPackageFile(const fs::directory_entry& entry) {
  std::error_code error;
  // An entry whose type cannot be read is left out without failing the listing.
  return HasPackageName(entry.path()) && entry.is_regular_file(error);
}

template <typename Iterator>
std::optional<std::vector<fs::path>> Collect(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  Iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error))
    if (IsPackageFile(*it)) found.push_back(it->path());
  // A failed increment also ends the loop, so only this check separates a partial list from a
  // complete one.
  if (error) return std::nullopt;
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

// ".001" holds no letter, so no case rule can tell names apart.
bool HasPackageName(const fs::path& path) { return path.extension() == ".001"; }

std::optional<std::vector<fs::path>> PackagesInFolder(const fs::path& folder, bool recursive) {
  return recursive ? Collect<fs::recursive_directory_iterator>(folder) : Collect<fs::directory_iterator>(folder);
}

}  // namespace changetocon
