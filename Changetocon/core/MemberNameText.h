// The text of a member's name, for the file it is unpacked to. Tar stores
// a name as bytes in whatever encoding the archiver used: UTF-8 on Linux
// and in newer tools, the ANSI code page on Windows (GBK on a Chinese PC,
// cp1251 on a Russian one, Shift-JIS on a Japanese one), as Windows'
// archivers read them back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace changetocon {

// `name` as UTF-8 text: as it is when it is UTF-8, and on Linux always
// (its names are bytes, and it takes them as they come). On Windows a name
// that is not UTF-8 is read in the system's ANSI code page; nothing when
// it is not text there either.
std::optional<std::string> MemberNameText(std::string_view name);

#ifdef _WIN32
// The code page MemberNameText reads names in.
unsigned NameCodePage();
// `bytes` read in Windows code page `codePage`, as UTF-8; nothing when a
// byte or a pair of bytes is not a character of that code page.
std::optional<std::string> Utf8FromCodePage(std::string_view bytes, unsigned codePage);
#endif

}  // namespace changetocon
