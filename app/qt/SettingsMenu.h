// The window's settings, in its context menu (a right click anywhere on
// the form outside a text box): the unpack limit, a choice of sizes with
// the current one ticked. The form's controls stay where they are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QMenu>

#include "app/form/Catalog.h"

namespace changetocon::qt {

// The menu; choosing a size calls `choose` with it.
std::unique_ptr<QMenu> MakeSettingsMenu(QWidget* owner, std::uint64_t imageLimit, form::Language language,
                                        const std::function<void(std::uint64_t)>& choose);

}  // namespace changetocon::qt
