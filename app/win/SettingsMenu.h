// The window's settings, in its context menu (a right click on the form
// outside a text box, or Shift+F10): the unpack limit, a choice of sizes
// with the current one ticked. The form's controls stay where they are.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "app/form/Catalog.h"

namespace changetocon::win {

// Runs the menu at `at` (screen coordinates); the size chosen, nothing
// when the menu was dismissed or the current size chosen again.
std::optional<std::uint64_t> AskImageLimit(HWND owner, POINT at, std::uint64_t current, form::Language language);

}  // namespace changetocon::win
