// Unpacking: every archive member under its own name, then the whole tar
// image as "KnitCA1.tar".
#pragma once

#include <filesystem>
#include <string_view>

#include "Changetocon/read/ByteSource.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/write/OutputWriter.h"

namespace changetocon {

inline constexpr std::string_view kTarCopyName = "KnitCA1.tar";

// True for a member name that would leave the target directory: absolute,
// with a drive or root, or with a ".." component.
bool IsUnsafeMemberName(std::string_view name);

// Decompresses `source` and stages each member's file and the tar copy in
// `outputs`; the caller commits them when this succeeds.
Status ExtractMembers(ByteSource& source, std::uint64_t imageLimit, const std::filesystem::path& directory,
                      StagedOutputs& outputs, Diagnostics& diagnostics);

}  // namespace changetocon
