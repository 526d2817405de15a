// changetocon: convert, unpack and list knitting-program packages.
#include <exception>
#include <string>
#include <vector>

#include "Changetocon/api/Changetocon.h"
#include "Commands.h"
#include "ConsoleStream.h"
#include "Interrupts.h"
#include "Options.h"
#include "Printing.h"
#include "WindowsArguments.h"
#include "frontend/HeapTuning.h"

int main(int argc, char** argv) {
  using namespace changetocon::cli;
  changetocon::frontend::KeepFreedMemoryForReuse();
#ifdef _WIN32
  const Utf8Console console;
  const WideConsole wideConsole;  // flushed before the code page is restored
  std::vector<std::string> arguments = Utf8Arguments();
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  if (!arguments.empty()) {
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
  }
#endif
  Options options;
  if (const std::optional<int> done = ParseCommandLine(argc, argv, options)) return *done;
  CatchInterrupts(options.command != Command::List);
  int status = kUsageError;
  try {
    switch (options.command) {
      case Command::Convert: status = RunConvert(options); break;
      case Command::Unpack: status = RunUnpack(options); break;
      case Command::List: status = RunList(options); break;
    }
  } catch (...) {
    // The engine reports its faults; this is the tool's own, which must
    // still end as a failure with words rather than an abort. Whatever a
    // package had staged was taken back as the exception left it.
    status = ReportUnexpectedFault(std::current_exception());
  }
  // Whatever the command made of it, a run that was asked to stop says so.
  if (InterruptRequested()) status = InterruptExitStatus();
  status = FinishStandardOutput(status);
  WorkSettled();
  return status;
}
