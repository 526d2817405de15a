#include "Changetocon/write/OutputNames.h"

#include <system_error>

namespace changetocon {

namespace fs = std::filesystem;

namespace {

fs::path DirectoryOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

}  // namespace

fs::path OutputPath(const fs::path& directory, const fs::path& packageFileName, std::string_view extension) {
  fs::path::string_type name = packageFileName.filename().native();
  const auto dot = name.rfind(static_cast<fs::path::value_type>('.'));
  if (dot != fs::path::string_type::npos) name.resize(dot);
  return directory / fs::path(name + fs::path(extension).native());
}

fs::path OutputSetKey(const fs::path& directory, const fs::path& packageFileName, NameCase rule) {
  // The folder's part is folded too: an identity has no letters to fold,
  // and a missing folder's path is one folder however its case is spelled
  // where the rule folds.
  return fs::path(SameFileKey(OutputPath(directory, packageFileName, {}).native(), rule));
}

NativeName SameFileKey(NativeName name, NameCase rule) { return FoldNameCase(std::move(name), rule); }

NameCase PlatformNameCase() {
#ifdef _WIN32
  return NameCase::Insensitive;
#else
  return NameCase::Sensitive;
#endif
}

NativeName SameFileKey(NativeName name) { return SameFileKey(std::move(name), PlatformNameCase()); }

bool SameDirectoryEntry(const fs::path& a, const fs::path& b) {
  std::error_code error;
#ifdef _WIN32
  // Windows' names ignore case ("abc.CON" is "abc.con"), so names that
  // differ can still reach one file: ask the file system.
  if (fs::equivalent(a, b, error) && !error) return true;
#endif
  if (a.filename() != b.filename()) return false;
  const bool same = fs::equivalent(DirectoryOf(a), DirectoryOf(b), error);
  return !error && same;
}

}  // namespace changetocon
