// Advice for a command line that the parser refused, in the tool's own
// words: what a mistyped option was meant to be, which command an option
// belongs to, what an option without its value needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace changetocon::cli {

// The option names ("--output-dir", "-o") of one command.
struct CommandOptions {
  std::string command;
  std::vector<std::string> names;
};

// The names of every option of each of `app`'s commands.
std::vector<CommandOptions> OptionsOfCommands(const CLI::App& app);

// What to say of `given`, an option that `command` does not have ("--outdir",
// "--outdir=x", "-j"): "did you mean --output-dir?" when one of its own
// options is a likely mistyping of it, else that it belongs to another
// command; nothing when neither is so.
std::optional<std::string> AdviceForUnknownOption(const std::vector<CommandOptions>& commands,
                                                  const std::string& command, std::string_view given);

// The option among `names` that `given` most likely mistypes: a prefix of
// just one ("--out" for "--output-dir"), the letters of one in order with a
// few missing ("--outdir"), one or two letters changed, added, dropped or
// swapped ("--no-stich", "--jsno"), or a short option in the other case
// ("-O"). Nothing when none is close or two are equally so.
std::optional<std::string> LikelyMeant(std::string_view given, const std::vector<std::string>& names);

// "-o needs a folder after it: -o DIR" when, among the arguments after the
// command (argv[2]...), an option of `command` that takes a value is the
// last argument, named as the user spelled it.
std::optional<std::string> MissingValue(const CLI::App& command, int argc, char** argv);

}  // namespace changetocon::cli
