// The unpack limit a technician may choose in the window's settings: a
// few sizes offered in its context menu, and the setting that keeps the
// choice. A package whose tar image would unpack past it is refused as
// too large (a guard against packages that unpack to far more than any
// knitting program holds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Catalog.h"

namespace changetocon::form {

struct ImageLimitChoice {
  std::uint64_t bytes = 0;
  std::string label;  // "1 GB（默认）", "4 GB"
  bool chosen = false;
  bool operator==(const ImageLimitChoice&) const = default;
};

// The sizes offered, smallest first, the default among them, with
// `current` marked; a current limit that is none of them (set elsewhere)
// is offered too, in its place.
std::vector<ImageLimitChoice> ImageLimitChoices(std::uint64_t current, Language language);

// The setting's text: the limit in bytes, in decimal digits.
std::string ImageLimitSetting(std::uint64_t bytes);
// The limit a setting holds; nothing for an empty, damaged or zero one,
// which leaves the default.
std::optional<std::uint64_t> ImageLimitFromSetting(std::string_view text);

}  // namespace changetocon::form
