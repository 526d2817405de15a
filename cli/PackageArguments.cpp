#include "PackageArguments.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/api/PackageFolders.h"
#include "Escape.h"
#include "Messages.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace changetocon::cli {

namespace fs = std::filesystem;

namespace {

// The packages in `folder`, sorted by path; the folder itself when it
// cannot be read.
std::vector<std::string> PackagesIn(const std::string& argument, const fs::path& folder, bool recursive) {
  const std::optional<std::vector<fs::path>> found = PackagesInFolder(folder, recursive);
  if (!found) return {argument};
  if (found->empty())
    std::cerr << "changetocon: " << QuoteName(argument) << ": warning: no package (.001) in this folder"
              << (recursive ? " or its subfolders" : "") << '\n';
  std::vector<std::string> packages;
  for (const fs::path& path : *found) packages.push_back(PathToUtf8(path));
  return packages;
}

#ifdef _WIN32
// "dir\*.001" gives "dir\a.001" and so on; the folder part is taken as it
// stands. No match leaves the argument as it is, as a POSIX shell does.
std::vector<std::string> ExpandWildcard(const std::string& argument) {
  const std::size_t slash = argument.find_last_of("/\\:");
  const std::string prefix = slash == std::string::npos ? std::string() : argument.substr(0, slash + 1);
  const std::string pattern = argument.substr(prefix.size());
  if (pattern.find_first_of("*?") == std::string::npos || prefix.find_first_of("*?") != std::string::npos)
    return {argument};
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(PathFromUtf8(prefix.empty() ? "." : prefix), error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string name = PathToUtf8(it->path().filename());
    if (MatchesWildcard(pattern, name)) names.push_back(name);
  }
  if (names.empty()) return {argument};
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name.insert(0, prefix);
  return names;
}
#endif

// Waiting for a package typed at the keyboard helps no one (gzip refuses
// the same way).
bool StandardInputIsTerminal() {
#ifdef _WIN32
  // _isatty holds for any character device, NUL too; a console has a mode.
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin))), &mode) != 0;
#else
  return ::isatty(STDIN_FILENO) != 0;
#endif
}

}  // namespace

std::optional<std::string> StandardInputFault(const std::vector<std::string>& packages) {
  const auto count = std::count_if(packages.begin(), packages.end(),
                                   [](const std::string& package) { return IsStandardInput(PathFromUtf8(package)); });
  if (count > 1) return StandardInputGivenTwice();
  if (count == 1 && StandardInputIsTerminal()) return StandardInputIsATerminal();
  return std::nullopt;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  // Greedy match with one backtrack point: the last "*" seen.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      // "?" is one character; a UTF-8 character may take several bytes.
      if (pattern[p] == '?')
        while (n + 1 < name.size() && (static_cast<unsigned char>(name[n + 1]) & 0xC0) == 0x80) ++n;
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Let the last "*" take one more character and retry. "*.001" on "a.001.001" first matches
      // the middle ".001", runs out of pattern at index 5, and steps on until the final ".001"
      // fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> ExpandPackageArguments(const std::vector<std::string>& arguments, bool recursive,
                                                std::vector<bool>* foundInFolder) {
  std::vector<std::string> packages;
  for (const std::string& given : arguments) {
#ifdef _WIN32
    const std::vector<std::string> names = ExpandWildcard(given);
#else
    const std::vector<std::string> names{given};
#endif
    for (const std::string& argument : names) {
      std::error_code error;
      // "-" is the standard input, whatever the current folder holds.
      if (!IsStandardInput(PathFromUtf8(argument)) && fs::is_directory(PathFromUtf8(argument), error)) {
        for (std::string& package : PackagesIn(argument, PathFromUtf8(argument), recursive)) {
          packages.push_back(std::move(package));
          if (foundInFolder) foundInFolder->push_back(true);
        }
      } else {
        packages.push_back(argument);
        if (foundInFolder) foundInFolder->push_back(false);
      }
    }
  }
  return packages;
}

}  // namespace changetocon::cli
