// Converts a whole package from memory: the first input byte gives the
// conversion flags (its low two bits) and whether to walk as `list` does
// (bit 2), the rest is the ".001" file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/pipeline/WalkArchive.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PackageMutator.h"

namespace {

using namespace changetocon;
using fuzz::Require;

// Far below the engine's default, so that a bomb fails fast; large enough
// for every package the mutator can make.
constexpr std::uint64_t kImageLimit = 8 << 20;

constexpr std::size_t kStitchOutputSize = 576;
constexpr std::size_t kSpeedOutputSize = 192;
constexpr std::size_t kRowSize = 128;
constexpr std::size_t kDatHeaderSize = 16;
constexpr std::size_t kDstHeaderSize = 32;

// What a package that converted must hold, whatever its members were.
void CheckConverted(const MemberSlots& slots, const ConvertOptions& tables) {
  const MemberSlot& rows = slots[Slot::RowTable];
  if (rows.filled) {
    Require(rows.converted, "a stored row table is converted");
    Require(!rows.data.empty() && rows.data.size() % kRowSize == 0, "the .con table is whole rows");
  }
  const MemberSlot& pattern = slots[Slot::PatternImage];
  if (pattern.filled) {
    Require(pattern.converted && pattern.data.size() >= kDatHeaderSize, "a stored pattern is converted");
    const std::size_t width = GetLe16(pattern.data, 0);
    const std::size_t height = GetLe16(pattern.data, 2);
    Require(pattern.data.size() == kDatHeaderSize + width / 2 * height, ".dat is 16 + R x H bytes");
  }
  const MemberSlot& control = slots[Slot::ControlTable];
  if (control.filled) {
    Require(control.converted && control.data.size() >= kDstHeaderSize, "a kept control table is converted");
    Require(GetLe32(control.data, 4) == control.data.size() - kDstHeaderSize, ".dst body length");
  }
  if (tables.convertStitchTable && slots[Slot::StitchTable].filled)
    Require(slots[Slot::StitchTable].data.size() == kStitchOutputSize, ".stp is 576 bytes");
  if (tables.convertSpeedTable && slots[Slot::SpeedTable].filled)
    Require(slots[Slot::SpeedTable].data.size() == kSpeedOutputSize, ".spd is 192 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ConvertOptions tables{.convertStitchTable = (data[0] & 1) != 0, .convertSpeedTable = (data[0] & 2) != 0};
  // Bit 2: walk as `list` does, on past a failing converter.
  const WalkPurpose purpose = (data[0] & 4) != 0 ? WalkPurpose::List : WalkPurpose::Convert;
  MemorySource source(ConstByteSpan(data + 1, size - 1), "fuzz.001");
  WalkedPackage package;
  Status status;
  try {
    EngineOptions options;
    options.imageLimit = kImageLimit;
    status = WalkArchive(source, tables, options, package, purpose);
  } catch (const std::bad_alloc&) {
    return 0;  // the entry points turn this into a result
  }
  Require(package.imageLength <= kImageLimit, "the image stays within its limit");
  if (!status.ok()) {
    Require(!status.problem().file.empty(), "a failure names the package");
    return 0;
  }
  CheckConverted(package.slots, tables);
  return 0;
}

#ifdef CHANGETOCON_LIBFUZZER
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  if (size == 0 || maxSize < 2) return LLVMFuzzerMutate(data, size, maxSize);
  if (seed % 16 == 0) data[0] = static_cast<uint8_t>(seed >> 4);  // now and then, other flags
  return 1 + changetocon::fuzz::MutatePackage(data + 1, size - 1, maxSize - 1, seed);
}
#endif
