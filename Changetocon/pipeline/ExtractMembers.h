// Unpacking: every archive member under its own name, then the whole tar
// image as "KnitCA1.tar".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/read/ByteSource.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/write/OutputWriter.h"
#include "Changetocon/write/PortableNames.h"

namespace changetocon {

inline constexpr std::string_view kTarCopyName = "KnitCA1.tar";

// What parts a member's name: '/' and '\\' alike, on every platform, as
// Windows reads a name and as archives made there spell one.
inline constexpr std::string_view kNameSeparators = "/\\";

// True for a member name that would leave the target directory: absolute,
// with a drive and its root, or with a ".." component. Names that stay
// inside but that a volume refuses are RefusedNamePart's.
bool IsUnsafeMemberName(std::string_view name);

// The parts of a member's name: folders, then the file. Empty and "."
// parts name no folder of their own and are left out; a name that ends in a
// separator or in "." names a folder, and has none.
std::vector<std::string_view> NameParts(std::string_view name);

// The parts joined by '/': a member's name as unpack spells its file.
std::string JoinedParts(const std::vector<std::string_view>& parts);

// The first part of a member's name that some volume refuses
// (RefusedNamePart), and why; nothing when every part is taken everywhere.
struct RefusedName {
  std::string_view part;
  NameRefusal refusal;
};
std::optional<RefusedName> RefusedMemberName(std::string_view name);

// The warning that `member` is not written because of `refused`.
Warning RefusedNameWarning(const std::string& member, const RefusedName& refused);

// Decompresses `source` and stages each member's file and the tar copy in
// `outputs`; the caller commits them when this succeeds.
Status ExtractMembers(ByteSource& source, std::uint64_t imageLimit, const std::filesystem::path& directory,
                      StagedOutputs& outputs, Diagnostics& diagnostics);

}  // namespace changetocon
