// The window holds paths as UTF-16 QStrings; the engine and the form model
// take native std::filesystem paths. Converting through a narrow code page
// would lose every character outside it, so the conversion goes straight
// to the platform's own path encoding, both ways.
#pragma once

#include <QString>
#include <filesystem>

namespace changetocon::qt {

std::filesystem::path NativePath(const QString& text);
// The text that names `path`, as NativePath would take it back.
QString PathText(const std::filesystem::path& path);

}  // namespace changetocon::qt
