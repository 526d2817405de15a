#include "Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

#include "Changetocon/api/DecimalText.h"
#include "Escape.h"
#include "Interrupts.h"
#include "Messages.h"
#include "OptionAdvice.h"
#include "PackageArguments.h"

namespace changetocon::cli {

namespace {

constexpr const char* kUsage =
    "Usage: changetocon convert [OPTION]... PACKAGE...\n"
    "       changetocon unpack [OPTION]... PACKAGE...\n"
    "       changetocon list [OPTION]... PACKAGE...\n";

constexpr const char* kPackages =
    "A PACKAGE that is a folder stands for the .001 files directly inside it\n"
    "(with -r, in its subfolders too), taken in the order of their names;\n"
    "- is the standard input.\n";

constexpr const char* kExitStatus =
    "\n"
    "Exit status:\n"
    "  0   every package succeeded\n"
    "  1   a package could not be opened\n"
    "  2   a package is damaged or too large, or an output could not be written\n"
    "  64  the command line is wrong\n"
    "  129 hung up (SIGHUP: the terminal closed), 130 interrupted (Ctrl-C),\n"
    "  141 the reader of stdout went away (SIGPIPE), 143 terminated (SIGTERM):\n"
    "      the package in hand is finished or undone\n";

// Each command's help ends with examples of that command.
constexpr const char* kProgramExamples =
    "\n"
    "Examples:\n"
    "  changetocon convert -o out/ patterns/  every .001 in patterns/ into out/\n"
    "  changetocon list --json abc.001        abc.001's members as JSON\n";
constexpr const char* kConvertExamples =
    "\n"
    "Examples:\n"
    "  changetocon convert abc.001            abc.con, abc.dat, ... beside abc.001\n"
    "  changetocon convert -o out/ patterns/  every .001 in patterns/ into out/\n"
    "  changetocon convert -o out/ - < abc.001  from stdin: out/stdin.con, ...\n";
constexpr const char* kUnpackExamples =
    "\n"
    "Examples:\n"
    "  changetocon unpack abc.001             its members and KnitCA1.tar beside it\n"
    "  changetocon unpack -o parts/ a.001 b.001  into parts/a/ and parts/b/\n";
constexpr const char* kListExamples =
    "\n"
    "Examples:\n"
    "  changetocon list abc.001               each member, its kind and output\n"
    "  changetocon list --json abc.001        abc.001's members as JSON\n";

std::string Footer(const char* examples) { return std::string(kPackages) + kExitStatus + examples; }

// The help fits a terminal of 80 columns, as GNU tools' help does.
constexpr std::size_t kHelpColumns = 80;
constexpr std::size_t kHelpNameColumns = 26;  // "  -o,--output-dir DIR" and a gap

// `text` broken at spaces into lines of at most `width` characters (the
// help is ASCII); a word longer than that keeps a line to itself.
std::string WrapWords(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t lineLength = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\n') {
      out += '\n';
      lineLength = 0;
      ++at;
      continue;
    }
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::size_t length = end - at;
    if (lineLength > 0 && lineLength + 1 + length > width) {
      out += '\n';
      lineLength = 0;
    } else if (lineLength > 0) {
      out += ' ';
      ++lineLength;
    }
    out.append(text, at, length);
    lineLength += length;
    at = end;
  }
  return out;
}

// CLI11 puts a description on one line however long it is. Broken into
// lines here, it is indented under its first line by CLI11 itself.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(kHelpNameColumns); }
  std::string make_option_desc(const CLI::Option* option) const override {
    return WrapWords(CLI::Formatter::make_option_desc(option), kHelpColumns - kHelpNameColumns);
  }
  std::string make_subcommand(const CLI::App* command) const override {
    std::stringstream out;
    CLI::detail::format_help(out, command->get_display_name(true),
                             WrapWords(command->get_description(), kHelpColumns - kHelpNameColumns),
                             kHelpNameColumns);
    return out.str();
  }
};

// CLI11 words its errors as sentences; after the program's name they read
// better in lower case ("changetocon: the following argument was not expected").
std::string LowerFirst(std::string text) {
  if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0])) &&
      !(text.size() > 1 && std::isupper(static_cast<unsigned char>(text[1]))))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// A byte count with an optional binary suffix K, M or G (upper or lower
// case, optionally followed by "B" or "iB"): "1073741824", "1G", "512M".
// Nothing negative, nothing that overflows 64 bits.
std::optional<std::uint64_t> ParseSize(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (digits == 0) return std::nullopt;
  const std::optional<std::uint64_t> number = ReadDecimal(std::string_view(text).substr(0, digits));
  if (!number) return std::nullopt;
  const std::uint64_t value = *number;
  std::string suffix = text.substr(digits);
  for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  unsigned shift = 0;
  if (suffix.empty() || suffix == "B") shift = 0;
  else if (suffix == "K" || suffix == "KB" || suffix == "KIB") shift = 10;
  else if (suffix == "M" || suffix == "MB" || suffix == "MIB") shift = 20;
  else if (suffix == "G" || suffix == "GB" || suffix == "GIB") shift = 30;
  else return std::nullopt;
  if (value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  return value << shift;
}

// A number of packages at a time, said plainly when it is not one.
CLI::Validator JobsValue() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::optional<std::uint64_t> jobs = text.size() <= 4 ? ReadDecimal(text) : std::nullopt;
        if (!jobs || *jobs < 1 || *jobs > 1024)
          return "'" + text + "' is not a number of packages from 1 to 1024";
        return {};
      },
      "");
}

// The first argument that looks like an option the command lacks: "-x.001"
// is one, "-rq" and "-j4" are not (a known short option leads them).
std::optional<std::string> UnknownOption(const CLI::App& command, int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") break;
    if (argument.size() < 2 || argument[0] != '-') continue;
    const std::string name =
        argument[1] == '-' ? argument.substr(0, argument.find('=')) : argument.substr(0, 2);
    if (command.get_option_no_throw(name) == nullptr) return argument;
  }
  return std::nullopt;
}

// Value names say what a value is; CLI11's own labels (TEXT, UINT, ranges)
// are left out of the help.
CLI::Validator SizeValue() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::optional<std::uint64_t> size = ParseSize(text);
        if (!size) return "'" + text + "' is not a size (a number of bytes, or with K, M or G: 512M)";
        text = std::to_string(*size);
        return {};
      },
      "");
}

}  // namespace

int UsageError(const std::string& what) {
  std::cerr << "changetocon: " << what << "\nTry 'changetocon --help'.\n";
  return kUsageError;
}

namespace {

// A mistyped option, or one of another command ("list -j 4"); else a
// package whose name starts with '-'.
int UnknownOptionFailure(CLI::App& app, const char* command, const std::string& unknown) {
  if (const std::optional<std::string> advice = AdviceForUnknownOption(OptionsOfCommands(app), command, unknown))
    return UsageError("unknown option '" + unknown.substr(0, unknown.find('=')) + "'; " + *advice);
  std::string text = "unknown option '";
  text.append(unknown).append("'; a package whose name starts with '-' goes after '--': changetocon ");
  text.append(command).append(" -- ").append(unknown);
  return UsageError(text);
}

// A command line CLI11 refused, said in the words of this command: the exit status.
int ParseFailure(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  const std::string first = argv[1];
  if (!first.empty() && first[0] != '-' && first != "convert" && first != "unpack" && first != "list")
    return UsageError("'" + first + "' is not a command: convert, unpack or list");
  if (app.get_subcommands().empty() && !first.empty() && first[0] == '-')
    return UsageError("unknown option '" + first + "'; a command comes first: convert, unpack or list");
  // "-o" last: said in words, not as CLI11's "1 required DIR missing".
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && !app.get_subcommands().empty())
    if (const std::optional<std::string> missing = MissingValue(*app.get_subcommands().front(), argc, argv))
      return UsageError(*missing);
  // "convert -x.001": said as what it is, not as a missing PACKAGE.
  const bool missingOrExtra = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
                              dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
  if (missingOrExtra && !app.get_subcommands().empty()) {
    if (const std::optional<std::string> unknown = UnknownOption(*app.get_subcommands().front(), argc, argv))
      return UnknownOptionFailure(app, argv[1], *unknown);
  }
  return UsageError(LowerFirst(error.what()));
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, Options& options) {
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  if (argc < 2) {
    std::cerr << "changetocon: a command is required: convert, unpack or list\n" << kUsage
              << "Try 'changetocon --help'.\n";
    return kUsageError;
  }
  CLI::App app{
      "changetocon converts knitting-program packages (.001) into the files a\n"
      "knitting machine reads.\n"
      "Run 'changetocon COMMAND --help' for the options of a command.",
      "changetocon"};
  app.formatter(std::make_shared<HelpFormatter>());  // before the commands, which take it over
  // "/data/x.001" is a path, on Windows too.
  app.allow_windows_style_options(false);
  app.footer(Footer(kProgramExamples));
  app.set_version_flag("--version", std::string("changetocon ") + CHANGETOCON_VERSION);
  app.require_subcommand(1);

  auto last = CLI::MultiOptionPolicy::TakeLast;  // an option given twice: the last one counts
  auto addCommon = [&](CLI::App* command, const char* verbose, const char* quiet) {
    command->add_option("PACKAGE", options.packages, "package files (.001), or folders holding them")
        ->required()
        ->type_name("");
    command->add_flag("-r,--recursive", options.recursive, "take the packages in subfolders of a folder too");
    command->add_flag("-v,--verbose", options.verbose, verbose);
    command->add_flag("-q,--quiet", options.quiet, quiet);
    command->add_option("--image-limit", options.imageLimit,
                        "fail a package whose archive is larger than SIZE bytes (K, M, G: 1024-based; "
                        "default 1G)")
        ->type_name("SIZE")
        ->transform(SizeValue())
        ->multi_option_policy(last);
  };
  auto addOutputDirectory = [&](CLI::App* command, const char* what) {
    command->add_option("-o,--output-dir", options.outputDirectory, what)
        ->type_name("DIR")
        ->multi_option_policy(last);
  };
  auto addSynchronous = [&options](CLI::App* command) {
    command->add_flag("--synchronous", options.synchronous,
                      "make each file reach the disk before it is put in place and before success is reported");
  };

  CLI::App* convert = app.add_subcommand("convert", "convert packages into .con, .dat, ... files");
  convert->footer(Footer(kConvertExamples));
  convert->add_flag("--no-stitch", options.noStitch, "write KNIT_DUMU_PARA.p unconverted as .stp");
  convert->add_flag("--no-speed", options.noSpeed, "write KNIT_SPEED_PARA.p unconverted as .spd");
  addOutputDirectory(convert, "write the outputs into DIR, made when missing (default: beside each package)");
  convert->add_option("-j,--jobs", options.jobs, "convert N packages at a time (default: the number of cores)")
      ->type_name("N")
      ->check(JobsValue())
      ->multi_option_policy(last);
  convert->add_flag("--json", options.json, "print one JSON document instead of lines");
  addCommon(convert, "print progress lines and counts on stderr, and every warning on a line of its own",
            "print nothing on success, and no warnings");
  addSynchronous(convert);

  CLI::App* unpack = app.add_subcommand("unpack", "write every member and KnitCA1.tar");
  unpack->footer(Footer(kUnpackExamples));
  addOutputDirectory(unpack,
                     "write the files into DIR, made when missing (default: beside each package); several "
                     "packages into one folder go each into a subfolder named after it (x/ for x.001)");
  unpack->add_flag("--json", options.json, "print one JSON document instead of lines");
  addCommon(unpack, "print every warning on a line of its own",
            "print nothing on success, and no warnings");
  addSynchronous(unpack);

  CLI::App* list = app.add_subcommand("list", "show each member, what it is taken as, and the counts");
  list->footer(Footer(kListExamples));
  list->add_flag("--json", options.json, "print one JSON document instead of lines");
  addCommon(list, "show where each member's header is in the archive too, and every warning on a line of its own",
            "show only the members' names, one to a line, and no warnings");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    return ParseFailure(app, error, argc, argv);
  }
  if (options.verbose && options.quiet) return UsageError("--verbose and --quiet exclude each other");
  // "-o -" would read as "to the standard output", which a set of files cannot go to.
  if (options.outputDirectory && IsStandardInput(PathFromUtf8(*options.outputDirectory)))
    return UsageError("-o -: the outputs go into a folder, never to the standard output (a folder named '-' is ./-)");
  options.command = *convert ? Command::Convert : *unpack ? Command::Unpack : Command::List;
  options.packages = ExpandPackageArguments(options.packages, options.recursive, &options.foundInFolder);
  if (const std::optional<std::string> fault = StandardInputFault(options.packages)) return UsageError(*fault);
  return std::nullopt;
}

ConvertOptions ConversionTables(const Options& options) {
  return ConvertOptions{.convertStitchTable = !options.noStitch, .convertSpeedTable = !options.noSpeed};
}

EngineOptions MakeEngineOptions(const Options& options) {
  EngineOptions engine;
  engine.imageLimit = options.imageLimit;
  engine.synchronous = options.synchronous;
  // After Ctrl-C, SIGTERM or SIGHUP the package in hand stops before its outputs
  // are placed, or, when placing has begun, places them all.
  engine.cancelRequested = InterruptRequested;
  // Progress lines are not results: they go where the messages go.
  if (options.verbose)
    engine.progress = [](ProgressEvent event, const std::filesystem::path& package) {
      std::cerr << VerboseLine(event, QuoteName(PathToUtf8(package))) << std::flush;
    };
  return engine;
}

std::optional<std::filesystem::path> OutputDirectory(const Options& options) {
  if (!options.outputDirectory) return std::nullopt;
  return PathFromUtf8(*options.outputDirectory);
}

}  // namespace changetocon::cli
