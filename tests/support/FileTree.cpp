/*
 * Walks a folder recursively and flattens it into a map sorted by relative name, so the order in
 * which the file system lists entries does not affect a comparison.
 */
#include "tests/support/FileTree.h"

#include "tests/support/PackageBuilder.h"

namespace changetocon::testing {

namespace fs = std::filesystem;

std::map<std::string, std::string> FileTree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).generic_string();
    // Must come first: is_directory follows links, so a link to a folder would be recorded as "/",
    // and a dangling one would reach ReadFile and throw.
    if (it->is_symlink()) {
      std::string link = "-> ";  // appended: GCC 12 warns falsely on a literal joined to a temporary
      link += fs::read_symlink(it->path()).generic_string();
      tree[name] = std::move(link);
    } else if (it->is_directory()) {
      tree[name].assign(1, '/');
    } else {
      const Bytes bytes = ReadFile(it->path());
      tree[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return tree;
}

}  // namespace changetocon::testing
