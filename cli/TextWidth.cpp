#include "TextWidth.h"

#include <cstdint>
#include <vector>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::cli {

namespace {

constexpr std::string_view kEllipsis = "...";  // ASCII: one column in every terminal and code page

struct CodePoint {
  std::size_t at = 0;      // first byte
  std::size_t length = 1;  // bytes
  std::size_t width = 1;   // columns
};

std::size_t CodeWidth(std::uint32_t code) {
  const bool zero = (code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F) ||
                    (code >= 0x20D0 && code <= 0x20FF) || (code >= 0xFE00 && code <= 0xFE0F) ||
                    (code >= 0xFE20 && code <= 0xFE2F);
  if (zero) return 0;
  const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
                    (code >= 0x3041 && code <= 0xA4CF) || (code >= 0xAC00 && code <= 0xD7A3) ||
                    (code >= 0xF900 && code <= 0xFAFF) || (code >= 0xFE30 && code <= 0xFE4F) ||
                    (code >= 0xFF00 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6) ||
                    (code >= 0x1F300 && code <= 0x1F64F) || (code >= 0x1F900 && code <= 0x1F9FF) ||
                    (code >= 0x20000 && code <= 0x3FFFD);
  return wide ? 2 : 1;
}

std::vector<CodePoint> CodePoints(std::string_view text) {
  std::vector<CodePoint> points;
  for (std::size_t at = 0; at < text.size();) {
    // A byte that starts no valid sequence is shown as one column.
    const Utf8Char c = DecodeUtf8(text, at);
    if (c.length == 0) {
      points.push_back({at, 1, 1});
      ++at;
      continue;
    }
    points.push_back({at, c.length, CodeWidth(c.code)});
    at += c.length;
  }
  return points;
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (const CodePoint& point : CodePoints(text)) width += point.width;
  return width;
}

std::string CutInMiddle(std::string_view text, std::size_t columns) {
  const std::vector<CodePoint> points = CodePoints(text);
  std::size_t whole = 0;
  for (const CodePoint& point : points) whole += point.width;
  if (whole <= columns) return std::string(text);
  if (columns < kEllipsis.size() + 2) return {};
  const std::size_t kept = columns - kEllipsis.size();
  const std::size_t headColumns = kept / 2;
  const std::size_t tailColumns = kept - headColumns;
  // The head takes code points from the front while they fit (a combining
  // mark stays with the character before it) ...
  std::size_t head = 0, used = 0;
  while (head < points.size() && used + points[head].width <= headColumns) used += points[head++].width;
  // ... the tail from the back, and never starts with a combining mark cut
  // off its character.
  std::size_t tail = points.size();
  used = 0;
  while (tail > head && used + points[tail - 1].width <= tailColumns) used += points[--tail].width;
  while (tail < points.size() && points[tail].width == 0) ++tail;
  std::string out(text.substr(0, head < points.size() ? points[head].at : text.size()));
  out.append(kEllipsis);
  if (tail < points.size()) out.append(text.substr(points[tail].at));
  return out;
}

}  // namespace changetocon::cli
