// Names every volume takes. A name ext4 takes may be one that FAT, exFAT,
// NTFS (with Windows' rules) or Windows itself refuses, and a stick moves
// between them: one rule for a part of a name, the same on every platform,
// so that an unpack gives the same files wherever it runs and never fails
// halfway on a volume that refuses a name.
#pragma once

#include <cstdint>
#include <string_view>

#include "Changetocon/core/EngineTypes.h"

namespace changetocon {

struct NameRefusal {
  NameFault fault = NameFault::None;
  std::uint32_t character = 0;  // ReservedCharacter, ControlCharacter: the character
  bool operator==(const NameRefusal&) const = default;
};

// Why `part` (UTF-8, one name between separators, never "." or "..") is a
// name some volume refuses; NameFault::None when every volume takes it.
// Refused: the characters < > : " | ? * and 0x01-0x1F anywhere, a last
// character '.' or ' ', and the device names Windows opens in every folder
// (CON PRN AUX NUL COM1-9 LPT1-9 COM¹²³ LPT¹²³, any case, with or without
// an extension, spaces before the extension ignored).
NameRefusal RefusedNamePart(std::string_view part);

}  // namespace changetocon
