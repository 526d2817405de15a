#include "OptionAdvice.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>

namespace changetocon::cli {

namespace {

// Letters changed, added, dropped, or two neighbours swapped: the edits a
// typing hand makes (optimal string alignment distance).
std::size_t TypingDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// "outdir" in "output-dir": the same first letter, then the rest in order,
// holding at least half of the name.
bool ShortenedFrom(std::string_view given, std::string_view name) {
  if (given.empty() || name.empty() || given[0] != name[0] || given.size() * 2 < name.size()) return false;
  std::size_t at = 0;
  for (char c : name)
    if (at < given.size() && given[at] == c) ++at;
  return at == given.size();
}

// The one name that `fits`, nothing when none or several do.
template <typename Fits>
std::optional<std::string> TheOne(const std::vector<std::string>& names, Fits fits) {
  std::optional<std::string> found;
  for (const std::string& name : names) {
    if (!fits(name)) continue;
    if (found) return std::nullopt;
    found = name;
  }
  return found;
}

std::string OptionName(std::string_view given) {
  if (given.starts_with("--")) return std::string(given.substr(0, given.find('=')));
  return std::string(given.substr(0, 2));
}

bool LooksLikeOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-' && !std::isdigit(static_cast<unsigned char>(argument[1]));
}

std::string MissingValueText(const std::string& spelled, const CLI::Option& option) {
  const std::string value = option.get_type_name();
  const std::string what = value == "DIR" ? "a folder" : value == "N" ? "a number" : value == "SIZE" ? "a size" : "a value";
  return spelled + " needs " + what + " after it: " + spelled + " " + value;
}

// Flags expect no value (CLI11 gives them a type size of 1 all the same).
bool TakesValue(const CLI::Option* option) { return option != nullptr && option->get_expected_min() > 0; }

}  // namespace

std::vector<CommandOptions> OptionsOfCommands(const CLI::App& app) {
  std::vector<CommandOptions> commands;
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    CommandOptions& entry = commands.emplace_back(CommandOptions{command->get_name(), {}});
    for (const CLI::Option* option : command->get_options()) {
      for (const std::string& name : option->get_lnames()) entry.names.push_back("--" + name);
      for (const std::string& name : option->get_snames()) entry.names.push_back("-" + name);
    }
  }
  return commands;
}

std::optional<std::string> LikelyMeant(std::string_view given, const std::vector<std::string>& names) {
  const std::string name = OptionName(given);
  if (!name.starts_with("--")) {
    // A short option in the wrong case: "-O" for "-o".
    if (name.size() != 2) return std::nullopt;
    return TheOne(names, [&](const std::string& candidate) {
      return candidate.size() == 2 && candidate[0] == '-' && candidate[1] != name[1] &&
             std::tolower(static_cast<unsigned char>(candidate[1])) == std::tolower(static_cast<unsigned char>(name[1]));
    });
  }
  const std::string_view body = std::string_view(name).substr(2);
  if (body.empty()) return std::nullopt;
  std::vector<std::string> longNames;
  for (const std::string& candidate : names)
    if (candidate.starts_with("--")) longNames.push_back(candidate);
  auto bodyOf = [](const std::string& candidate) { return std::string_view(candidate).substr(2); };
  if (body.size() >= 2) {
    const bool anyPrefix = std::any_of(longNames.begin(), longNames.end(),
                                       [&](const std::string& candidate) { return bodyOf(candidate).starts_with(body); });
    // "--no-s" begins both --no-stitch and --no-speed: no guess.
    if (anyPrefix)
      return TheOne(longNames, [&](const std::string& candidate) { return bodyOf(candidate).starts_with(body); });
  }
  // Short names take one slip, longer ones two.
  const std::size_t allowed = body.size() <= 4 ? 1 : 2;
  std::size_t best = allowed + 1;
  for (const std::string& candidate : longNames) best = std::min(best, TypingDistance(body, bodyOf(candidate)));
  if (best <= allowed)
    return TheOne(longNames, [&](const std::string& candidate) { return TypingDistance(body, bodyOf(candidate)) == best; });
  return TheOne(longNames, [&](const std::string& candidate) { return ShortenedFrom(body, bodyOf(candidate)); });
}

std::optional<std::string> AdviceForUnknownOption(const std::vector<CommandOptions>& commands,
                                                  const std::string& command, std::string_view given) {
  const std::string name = OptionName(given);
  for (const CommandOptions& own : commands)
    if (own.command == command)
      if (const std::optional<std::string> meant = LikelyMeant(given, own.names)) return "did you mean " + *meant + "?";
  std::vector<std::string> owners;
  for (const CommandOptions& other : commands)
    if (other.command != command && std::find(other.names.begin(), other.names.end(), name) != other.names.end())
      owners.push_back(other.command);
  if (owners.empty()) return std::nullopt;
  std::string text = name + " belongs to " + owners.front();
  for (std::size_t i = 1; i < owners.size(); ++i) text.append(i + 1 == owners.size() ? " and " : ", ").append(owners[i]);
  return text + ", not to " + command;
}

std::optional<std::string> MissingValue(const CLI::App& command, int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") break;
    if (!LooksLikeOption(argument)) continue;
    // As getopt does, an option that takes a value takes the next argument,
    // whatever it looks like ("-o --json" names a folder "--json").
    const bool valueFollows = i + 1 < argc;
    if (argument.starts_with("--")) {
      const CLI::Option* option = command.get_option_no_throw(OptionName(argument));
      if (TakesValue(option) && argument.find('=') == std::string::npos && !valueFollows)
        return MissingValueText(argument, *option);
      continue;
    }
    // A cluster of short options: "-rq", "-j4", "-ro" (the value of -o next).
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const CLI::Option* option = command.get_option_no_throw(std::string("-") + argument[at]);
      if (option == nullptr) break;
      if (!TakesValue(option)) continue;
      if (at + 1 == argument.size() && !valueFollows) return MissingValueText(std::string("-") + argument[at], *option);
      break;  // the rest of the cluster is its value
    }
  }
  return std::nullopt;
}

}  // namespace changetocon::cli
