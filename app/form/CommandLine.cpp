/*
 * Reads the arguments in one pass into a WindowCommandLine, then turns that into the text and exit
 * code to give without a window. The first mistake ends the pass; otherwise the action stays Open
 * or becomes Help. AnswerWithoutWindow switches on that action and yields nothing for Open.
 */
#include "CommandLine.h"

#include <string_view>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::form {

WindowCommandLine ParseWindowCommandLine(std::span<const std::filesystem::path> arguments) {
  WindowCommandLine line;
  // Returns a copy of the line as read so far, so packages and options before the mistake stay in
  // it.
  const auto refuse = [&line](TextId problem, std::string value) {
    line.action = WindowCommandLine::Action::Refuse;
    line.problem = problem;
    line.problemValue = std::move(value);
    return line;
  };
  bool help = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string argument = PathToUtf8(arguments[i]);
    // The empty test must come before front(), which is undefined on an empty string. A lone "-"
    // goes on as an option and is refused.
    if (optionsEnded || argument.empty() || argument.front() != '-') {
      line.packages.push_back(arguments[i]);
      continue;
    }
    const std::string_view option = argument;
    if (option == "--") {
      optionsEnded = true;
    } else if (option == "--convert") {
      line.convertAtOnce = true;
    } else if (option == "--help") {
      help = true;
    } else if (option == "--lang" || option.starts_with("--lang=")) {
      std::string value;
      if (option == "--lang") {
        if (i + 1 >= arguments.size()) return refuse(TextId::LanguageMissing, {});
        // Takes the next argument whatever it looks like: "--lang --help" is refused with "--help"
        // as the unknown language.
        value = PathToUtf8(arguments[++i]);
      } else {
        value = argument.substr(std::string_view("--lang=").size());
      }
      line.language = LanguageFromCode(value);
      if (!line.language) return refuse(TextId::LanguageUnknown, value);
    } else {
      return refuse(TextId::UnknownOption, argument);
    }
  }
  // Set only after the loop, so a mistake after "--help" is still refused.
  if (help) line.action = WindowCommandLine::Action::Help;
  return line;
}

std::string RefusalText(const WindowCommandLine& commandLine, Language language) {
  std::string text = "changetocon-gui: ";
  text += Say(language, commandLine.problem, {commandLine.problemValue});
  text += "\n";
  text += Pattern(language, TextId::Usage);
  return text;
}

std::optional<CommandLineAnswer> AnswerWithoutWindow(const WindowCommandLine& commandLine, Language language) {
  switch (commandLine.action) {
    case WindowCommandLine::Action::Open:
      return std::nullopt;
    case WindowCommandLine::Action::Help:
      return CommandLineAnswer{.text = std::string(Pattern(language, TextId::Usage)), .error = false, .exitCode = 0};
    case WindowCommandLine::Action::Refuse:
      return CommandLineAnswer{.text = RefusalText(commandLine, language), .error = true, .exitCode = kUsageExitCode};
  }
  return std::nullopt;
}

}  // namespace changetocon::form
