// A package as the windows' tests convert it: a settings member and both
// parameter tables, the tables long enough for every value the converters
// read and each byte different from its neighbours, so that a moved value
// shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/support/PackageBuilder.h"

namespace changetocon::testing {

inline Bytes DistinctBytes(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

inline const Bytes kStitchMember = DistinctBytes(5790, 1);
inline const Bytes kSpeedMember = DistinctBytes(2205, 3);
inline const Bytes kSettingsMember = ToBytes("settings pass through");

inline Bytes ParameterPackage() {
  return BuildPackage({{"abc.SET", kSettingsMember},
                       {"KNIT_DUMU_PARA.p", kStitchMember},
                       {"KNIT_SPEED_PARA.p", kSpeedMember}});
}

}  // namespace changetocon::testing
