#include "tests/support/CliRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#ifdef _WIN32
#include <chrono>
#include <thread>
#else
#include <sys/wait.h>
#endif

namespace changetocon::testing {

namespace {

std::string Slurp(const std::filesystem::path& path) {
  const Bytes bytes = ReadFile(path);
  std::string text(bytes.begin(), bytes.end());
#ifdef _WIN32
  // Windows' text-mode streams end lines with "\r\n".
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
#endif
  return text;
}

// Runs `command` through the shell; its exit status. (Windows runs the tool
// itself with retries, and has no schema check.)
[[maybe_unused]] int RunShell(const std::string& command) {
  const int raw = std::system(command.c_str());
#ifdef _WIN32
  return raw;
#else
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

}  // namespace

bool ReportCheckAvailable() {
#ifdef CHANGETOCON_REPORT_CHECK_PYTHON
  return true;
#else
  return false;
#endif
}

std::string ReportSchemaFaults(const std::string& document) {
#ifdef CHANGETOCON_REPORT_CHECK_PYTHON
  const TempDir dir;
  WriteFile(dir / "report.json", Bytes(document.begin(), document.end()));
  const std::string command = std::string("'") + CHANGETOCON_REPORT_CHECK_PYTHON + "' '" + CHANGETOCON_REPORT_CHECKER +
                              "' '" + CHANGETOCON_REPORT_SCHEMA + "' '" + (dir / "report.json").string() + "' > '" +
                              (dir / "faults.txt").string() + "' 2>&1";
  const int status = RunShell(command);
  const std::string faults = Slurp(dir / "faults.txt");
  if (status == 0) return {};
  return faults.empty() ? "the schema's checker failed with status " + std::to_string(status) + "\n" : faults;
#else
  (void)document;
  return {};
#endif
}

CliRun RunCli(const TempDir& dir, const std::string& arguments) {
  const char* cli = std::getenv("CHANGETOCON_CLI");
  if (cli == nullptr) return {};
  CliRun run;
#ifdef _WIN32
  // cmd.exe: double quotes, and "cd /d" to change the drive as well.
  const std::string command = "cd /d \"" + dir.path().string() + "\" && \"" + cli + "\" " + arguments +
                              " > cli.out 2> cli.err";
  // 9009 is cmd's "not recognized": the program did not start at all. Under
  // Wine, in a loaded run, that happened once for a program that started a
  // moment before and after, and once cmd itself did not start (no cli.out,
  // which cmd makes before it runs the program); the tool itself exits with
  // 0, 1 or 2 and never runs without its output file.
  constexpr int kNotStarted = 9009;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::filesystem::remove(dir / "cli.out");
    run.status = std::system(command.c_str());
    if (run.status != kNotStarted && std::filesystem::exists(dir / "cli.out")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
#else
  const std::string command = "cd '" + dir.path().string() + "' && '" + cli + "' " + arguments +
                              " > cli.out 2> cli.err";
  run.status = RunShell(command);
#endif
  run.out = Slurp(dir / "cli.out");
  run.err = Slurp(dir / "cli.err");
  std::filesystem::remove(dir / "cli.out");
  std::filesystem::remove(dir / "cli.err");
  // What a script would parse, checked wherever a test asks for it.
  if (arguments.find("--json") != std::string::npos && !run.out.empty()) {
    const std::string faults = ReportSchemaFaults(run.out);
    if (!faults.empty())
      ADD_FAILURE() << "the --json document of `changetocon " << arguments << "` does not fit the report schema:\n"
                    << faults;
  }
  return run;
}

}  // namespace changetocon::testing
