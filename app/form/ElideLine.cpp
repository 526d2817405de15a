#include "ElideLine.h"

#include <algorithm>
#include <vector>

namespace changetocon::form {
namespace {

constexpr std::string_view kEllipsis = "…";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The line as runs of its own text and of the names in it.
struct Piece {
  std::string text;
  bool name = false;
};

std::vector<Piece> SplitAtNames(std::string_view line, std::span<const std::string> names) {
  // The longest name first, so that a path wins over the file name it ends in.
  std::vector<std::string_view> byLength(names.begin(), names.end());
  std::erase_if(byLength, [](std::string_view name) { return name.empty(); });
  std::ranges::stable_sort(byLength, std::ranges::greater{}, &std::string_view::size);
  std::vector<Piece> pieces;
  std::size_t start = 0;
  std::size_t plain = 0;
  while (start < line.size()) {
    std::size_t found = std::string_view::npos;
    std::size_t length = 0;
    for (std::string_view name : byLength) {
      const std::size_t at = line.find(name, start);
      if (at < found) {
        found = at;
        length = name.size();
      }
    }
    if (found == std::string_view::npos) break;
    if (found > plain) pieces.push_back({std::string(line.substr(plain, found - plain))});
    pieces.push_back({std::string(line.substr(found, length)), true});
    start = plain = found + length;
  }
  if (plain < line.size()) pieces.push_back({std::string(line.substr(plain))});
  return pieces;
}

std::string Joined(const std::vector<Piece>& pieces) {
  std::string text;
  for (const Piece& piece : pieces) text += piece.text;
  return text;
}

// The parts of a path between its separators, and the separator it uses.
struct PathParts {
  std::vector<std::string> parts;
  char separator = '/';
};

PathParts SplitPath(std::string_view path) {
  PathParts split;
  const auto first = std::ranges::find_if(path, IsSeparator);
  if (first != path.end()) split.separator = *first;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      split.parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return split;
}

// `path` without `dropped` of the folders between its first part and its
// file name, taken from the middle.
std::string WithoutMiddleFolders(const PathParts& path, std::size_t dropped) {
  const std::size_t middle = path.parts.size() - 2;
  const std::size_t kept = middle - dropped;
  const std::size_t left = kept / 2;
  std::string text = path.parts.front();
  for (std::size_t i = 1; i <= left; ++i) text += path.separator + path.parts[i];
  text += path.separator;
  text += kEllipsis;
  for (std::size_t i = path.parts.size() - 1 - (kept - left); i < path.parts.size(); ++i) {
    text += path.separator + path.parts[i];
  }
  return text;
}

// Where a UTF-8 text may be cut: before a byte that does not continue a character.
bool IsCharacterStart(std::string_view text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// Shortens the paths among the names, in place, until the line fits; true when it does.
bool ShortenPaths(std::vector<Piece>& pieces, const FitsControl& fits) {
  std::vector<std::size_t> paths;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].name && SplitPath(pieces[i].text).parts.size() >= 2) paths.push_back(i);
  }
  // The longest path gives up its folders first.
  std::ranges::stable_sort(paths, std::ranges::greater{}, [&pieces](std::size_t i) { return pieces[i].text.size(); });
  for (const std::size_t index : paths) {
    const PathParts path = SplitPath(pieces[index].text);
    if (path.parts.size() >= 3) {
      for (std::size_t dropped = 1; dropped <= path.parts.size() - 2; ++dropped) {
        pieces[index].text = WithoutMiddleFolders(path, dropped);
        if (fits(Joined(pieces))) return true;
      }
    }
    // Then its first part too: "…\A101.001".
    pieces[index].text = std::string(kEllipsis) + path.separator + path.parts.back();
    if (fits(Joined(pieces))) return true;
  }
  return false;
}

// The longest start of the line that fits with "…" after it, cut in the
// line's own text or just before a name; empty when none does.
std::string CutOutsideNames(const std::vector<Piece>& pieces, const FitsControl& fits) {
  for (std::size_t i = pieces.size(); i-- > 0;) {
    std::string before;
    for (std::size_t j = 0; j < i; ++j) before += pieces[j].text;
    const std::string_view text = pieces[i].text;
    const std::size_t longest = pieces[i].name ? 0 : text.size();
    for (std::size_t at = longest + 1; at-- > 0;) {
      if (!IsCharacterStart(text, at)) continue;
      std::string candidate = before + std::string(text.substr(0, at));
      if (candidate.empty()) continue;
      candidate += kEllipsis;
      if (fits(candidate)) return candidate;
    }
  }
  return {};
}

}  // namespace

std::string ElideLine(std::string_view line, std::span<const std::string> names, const FitsControl& fits) {
  if (fits(line)) return std::string(line);
  std::vector<Piece> pieces = SplitAtNames(line, names);
  if (ShortenPaths(pieces, fits)) return Joined(pieces);
  if (std::string cut = CutOutsideNames(pieces, fits); !cut.empty()) return cut;
  // Narrower than any name: the line's start, cut anywhere.
  const std::string shortest = Joined(pieces);
  for (std::size_t at = shortest.size(); at > 0; --at) {
    if (!IsCharacterStart(shortest, at)) continue;
    std::string candidate = shortest.substr(0, at) + std::string(kEllipsis);
    if (fits(candidate)) return candidate;
  }
  return std::string(kEllipsis);
}

}  // namespace changetocon::form
