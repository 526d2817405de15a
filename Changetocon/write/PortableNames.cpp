#include "Changetocon/write/PortableNames.h"

#include <string>

namespace changetocon {

namespace {

// Windows keeps these names for devices, whatever the folder and the
// extension: "nul.txt" and "COM1 .dat" open the device, not a file.
bool IsDeviceName(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(upper).substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // The superscript digits one, two and three (U+00B9, U+00B2, U+00B3) in UTF-8.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

NameRefusal RefusedNamePart(std::string_view part) {
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x01 && byte <= 0x1F) return {NameFault::ControlCharacter, byte};
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) return {NameFault::ReservedCharacter, byte};
  }
  if (!part.empty() && (part.back() == '.' || part.back() == ' ')) return {NameFault::TrailingDotOrSpace, 0};
  if (IsDeviceName(part)) return {NameFault::DeviceName, 0};
  return {};
}

}  // namespace changetocon
