// Unpacking into memory: every member's bytes under its name, then the
// whole tar image as "KnitCA1.tar", as an unpack into a folder writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/read/ByteSource.h"

namespace changetocon {

struct UnpackedFile {
  std::string name;  // the member's name parts joined by '/' ("example/EXAMPLE.CNT")
  std::vector<std::uint8_t> bytes;
};

// The names an unpack into a folder refuses on every volume (unsafe ones,
// those some volume refuses) are refused here too, with the same warnings;
// a later member of a name replaces the earlier one (names compare byte for
// byte: there is no folder to fold case), and the tar copy replaces a
// member of its name.
Status UnpackIntoBuffers(ByteSource& source, std::uint64_t imageLimit, std::vector<UnpackedFile>& files,
                         Diagnostics& diagnostics);

}  // namespace changetocon
