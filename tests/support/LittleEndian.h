// Little-endian fields of test inputs and expected outputs, written out here
// rather than taken from the engine's accessors, so that a fault there
// cannot hide in the tests. Bounds-checked: a test that writes past its
// buffer fails at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace changetocon::testing {

inline void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

inline void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, static_cast<std::uint16_t>(value));
  Put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

inline std::uint16_t Get16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

}  // namespace changetocon::testing
