// A size in the units a technician reads at a glance: "1 GB", "512 MB",
// "1.5 GB". Binary units (1 GB = 1024 MB = 2^30 bytes), as Windows
// Explorer counts them; the same in both languages.
#pragma once

#include <cstdint>
#include <string>

namespace changetocon::form {

// GB from 1 GB up, MB from 1 MB up, else bytes ("512 B"); a whole number,
// or one decimal when the size is not a whole number of its unit (rounded
// down, so that a limit never reads larger than it is).
std::string SizeText(std::uint64_t bytes);

}  // namespace changetocon::form
