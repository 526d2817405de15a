// Whether a run lives, for volumes that keep no locks: its lock file's first
// line names the boot of the system it ran on and its process's start time,
// so that a number reused by a later process is not taken for it.
#pragma once

#include <string>
#include <string_view>

namespace changetocon {

// This process's "BOOT-ID:START-TIME"; empty where the system does not say.
std::string ThisRunHost();

// False when the run `tag` (whose process number leads it) that wrote
// `host` is provably gone: the same boot, and no process of that number
// started then; or another boot of this system. True when it may live.
bool RunMayLive(std::string_view tag, std::string_view host);

}  // namespace changetocon
