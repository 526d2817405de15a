// The window's command line: packages and folders to open, and a few
// options. Read before the window is made, so that "--help" and a mistake
// are answered without one.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Catalog.h"

namespace changetocon::form {

// The exit code of a command line that is refused (BSD's EX_USAGE).
inline constexpr int kUsageExitCode = 64;

struct WindowCommandLine {
  enum class Action {
    Open,    // make the window and open `packages`
    Help,    // "--help": show the usage, make no window
    Refuse,  // a mistake: say `problem` and the usage, make no window
  };
  Action action = Action::Open;
  // Packages and folders, in their order; "--convert" converts them at once.
  std::vector<std::filesystem::path> packages;
  bool convertAtOnce = false;
  // "--lang zh|en" (or "--lang=zh|en"): the window's language, over the setting and the system's.
  std::optional<Language> language;
  // Refuse: what is wrong (UnknownOption, LanguageMissing, LanguageUnknown) and the argument or value it names.
  TextId problem = TextId::UnknownOption;
  std::string problemValue;
};

// Reads the arguments after the program's name. An argument that starts
// with '-' is an option; one that no option knows is refused rather than
// taken as a file. "--" ends the options: every argument after it is a
// package or folder, so that a package named "-x.001" can still be opened.
WindowCommandLine ParseWindowCommandLine(std::span<const std::filesystem::path> arguments);

// What the window says to a refused command line: the problem on one line,
// "changetocon-gui: " before it, then the usage.
std::string RefusalText(const WindowCommandLine& commandLine, Language language);

// What the program answers, before making a window, to a command line that
// asks for help or is refused: the text, whether it is an error (stderr,
// an error box) and the exit code; nothing for a line that opens the window.
struct CommandLineAnswer {
  std::string text;
  bool error = false;
  int exitCode = 0;
};
std::optional<CommandLineAnswer> AnswerWithoutWindow(const WindowCommandLine& commandLine, Language language);

}  // namespace changetocon::form
