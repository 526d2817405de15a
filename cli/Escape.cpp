#include "Escape.h"

#include <cstdint>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::cli {

namespace {

// The length of the valid UTF-8 sequence starting at `at`, or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) { return DecodeUtf8(text, at).length; }

void AppendHex(std::string& out, std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

// Whether the character at `at` (of `length` bytes) must be written \xNN:
// a control character, a C1 control or a byte that is not UTF-8.
bool NeedsHex(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = static_cast<std::uint8_t>(text[at]);
  if (length == 0 || byte < 0x20 || byte == 0x7F) return true;
  // C1 controls (U+0080 to U+009F): terminals act on some of them too.
  return length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) <= 0x9F;
}

// `text` with each character that NeedsHex written \xNN, and a backslash
// put before each character of `backslashed`.
void AppendEscaped(std::string& out, std::string_view text, std::string_view backslashed) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (NeedsHex(text, at, length)) {
      const std::size_t bytes = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < bytes; ++i) AppendHex(out, static_cast<std::uint8_t>(text[at + i]));
      at += bytes;
      continue;
    }
    if (backslashed.find(text[at]) != std::string_view::npos) out += '\\';
    out.append(text.substr(at, length));
    at += length;
  }
}

// Characters a POSIX shell reads as more than themselves anywhere in a word.
bool IsShellCharacter(char c) {
#ifdef _WIN32
  if (c == '\\') return false;  // the folder separator
#endif
  constexpr std::string_view kSpecial = " \t!\"$&'()*;<=>?[\\]^`|";
  return kSpecial.find(c) != std::string_view::npos;
}

std::string Quote(std::string_view name, bool always) {
  bool hex = false, shell = name.empty() || name[0] == '#' || name[0] == '~', singleQuote = false,
       doubleSpecial = false;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = Utf8SequenceLength(name, at);
    if (NeedsHex(name, at, length)) {
      hex = true;
      at += length == 0 ? 1 : length;
      continue;
    }
    const char c = name[at];
    shell = shell || IsShellCharacter(c);
    singleQuote = singleQuote || c == '\'';
    // Between double quotes these still mean something.
    doubleSpecial = doubleSpecial || c == '"' || c == '$' || c == '`' || c == '\\' || c == '!';
    at += length;
  }
  if (hex) {
    std::string out = "$'";
    AppendEscaped(out, name, "\\'");
    out += '\'';
    return out;
  }
  if (!shell && !always) return std::string(name);
  if (singleQuote && !doubleSpecial) {
    std::string out = "\"";
    out.append(name);
    out += '"';
    return out;
  }
  std::string out = "'";
  for (char c : name) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

}  // namespace

std::string QuoteName(std::string_view name) { return Quote(name, false); }

std::string QuoteNameAlways(std::string_view name) { return Quote(name, true); }

std::string EscapeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  AppendEscaped(out, name, {});
  return out;
}

std::string JsonText(std::string_view text) {
  if (IsUtf8Text(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      AppendHex(out, static_cast<std::uint8_t>(text[at]));
      ++at;
    } else {
      if (text[at] == '\\') out += '\\';
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace changetocon::cli
