#include "MakeFolders.h"

#include <vector>

namespace changetocon::frontend {

namespace fs = std::filesystem;

std::error_code MakeFolders(const fs::path& folder) {
  // The folders missing on the way, deepest first. A folder that cannot be
  // looked at (no permission, a name too long, a loop of links, a file on
  // the way) is the reason, as mkdir would give it.
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    const fs::file_status status = fs::status(at, error);
    if (fs::is_directory(status)) break;
    if (fs::exists(status)) return std::make_error_code(std::errc::not_a_directory);
    if (error && error != std::errc::no_such_file_or_directory) return error;
    missing.push_back(at);
    if (at.parent_path() == at) break;  // a root that is not there
  }
  std::vector<fs::path> made;
  error.clear();
  for (auto at = missing.rbegin(); at != missing.rend() && !error; ++at) {
    // False without an error: there already ("a/.." of a folder just made, or a racing run's).
    if (fs::create_directory(*at, error)) made.push_back(*at);
  }
  if (!error && !fs::is_directory(folder, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
  if (error) {
    std::error_code ignored;
    for (auto at = made.rbegin(); at != made.rend(); ++at) fs::remove(*at, ignored);
  }
  return error;
}

}  // namespace changetocon::frontend
