// The second package: a file named "ppp" in a package's directory is
// converted after the package, into the same output directory, as a
// package of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace changetocon {

inline constexpr std::string_view kSecondPackageName = "ppp";

// The file "ppp" beside `package`, when there is one (a regular file) and
// it is not the package itself.
std::optional<std::filesystem::path> SecondPackageBeside(const std::filesystem::path& package);

// True when the second package's outputs in `outputDirectory` are the
// package's own (a package named "ppp.001", or "PPP.001" where the folder
// does not tell case apart): converting it would replace the files just
// written.
bool SecondPackageWritesTheSameFiles(const std::filesystem::path& package,
                                     const std::filesystem::path& outputDirectory);

}  // namespace changetocon
