// The box that says why a folder did not open in the file manager: the
// folder's path, whole, on a line of its own, so that the technician can
// find it by hand, and the reason in the window's language.
#pragma once

#include <filesystem>

#include "Catalog.h"
#include "FormView.h"

namespace changetocon::form {

Message FolderNotOpenedMessage(const std::filesystem::path& folder, const FolderNotOpened& failure, Language language);

}  // namespace changetocon::form
