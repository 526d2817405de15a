/*
 * Turns a member name's raw bytes into UTF-8 text. Valid UTF-8 passes through untouched; on
 * Windows other bytes go from the ANSI code page through UTF-16.
 */
#include "Changetocon/core/MemberNameText.h"

#include "Changetocon/core/Utf8Text.h"

#include <cstdint>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace changetocon {

#ifdef _WIN32
unsigned NameCodePage() { return GetACP(); }

std::optional<std::string> Utf8FromCodePage(std::string_view bytes, unsigned codePage) {
  // MultiByteToWideChar fails on a zero length, so an empty name is answered here instead of being
  // taken for undecodable.
  if (bytes.empty()) return std::string();
  const int length = static_cast<int>(bytes.size());
  // MB_ERR_INVALID_CHARS: a byte that is no character fails the name
  // rather than becoming a '?' that two names would share.
  const int wideSize = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (wideSize <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), wideSize) != wideSize)
    return std::nullopt;
  // The explicit wideSize keeps a terminating null out of the count, so the string holds the
  // text's bytes exactly.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, text.data(), size, nullptr, nullptr);
  return text;
}
#endif

std::optional<std::string> MemberNameText(std::string_view name) {
#ifdef _WIN32
  // UTF-8 has to be tried first: the bytes C3 A9 are one character in it, but cp1252 would accept
  // them as two.
  if (IsUtf8Text(name)) return std::string(name);
  return Utf8FromCodePage(name, NameCodePage());
#else
  return std::string(name);
#endif
}

}  // namespace changetocon
