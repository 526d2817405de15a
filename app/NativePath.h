// The window holds paths as UTF-16 QStrings; the engine takes native
// std::filesystem paths. Converting through a narrow code page would lose
// every character outside it, so the conversion goes straight to the
// platform's own path encoding.
#pragma once

#include <QString>
#include <filesystem>

namespace changetocon::gui {

std::filesystem::path NativePath(const QString& text);

}  // namespace changetocon::gui
