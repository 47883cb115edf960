// brakolin-format: formats JSON files or standard input the way the window's Format command does:
// to standard output, in place, or only checking that they are formatted.
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "cli/Command.h"
#include "cli/HelpText.h"
#include "platform/Platform.h"

namespace {

int UsageError(const std::string& Problem) {
  brakolin::platform::WriteError("brakolin-format: " + Problem + "\n" + brakolin::cli::kHelpText);
  return brakolin::cli::esFailed;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brakolin::cli;
  // Bytes in and out unchanged, and file names in UTF-8 whatever the system's code page.
  brakolin::platform::UseBinaryStandardStreams();
  brakolin::platform::UseUtf8Arguments(argc, argv);
  const bool StdinClosed = brakolin::platform::GuardStandardStreams();
  // The command's threads read, check, encode and write in loops; the reader's deep calls stay on
  // this one. Small stacks keep them from taking most of an address-space limit.
  brakolin::platform::SetThreadStackSize(size_t{1} << 20);
  try {
    TOptions Options;
    Options.LfOnly = brakolin::platform::LfLineEndsByDefault();
    std::string Problem;
    if (!ParseArguments(argc, argv, Options, Problem)) return UsageError(Problem);
    if (Options.ShowHelp) {
      std::fputs(kHelpText, stdout);
      return std::fflush(stdout) == 0 ? esFine : esFailed;
    }
    if (Options.ShowVersion) {
      std::puts("brakolin-format " BRAKOLIN_VERSION);
      return std::fflush(stdout) == 0 ? esFine : esFailed;
    }
    Options.StdinClosed = StdinClosed;
    // Rewriting or checking writes only messages: a reader of standard error that has gone must
    // not end the command between writing a new file and putting it in place.
    if (Options.Mode != mdPrint) brakolin::platform::IgnoreBrokenPipes();
    // Dates are shown in the local time zone, so TZ must be in effect before anything is read.
    tzset();
    return RunCommand(Options);
  } catch (const std::bad_alloc&) {
    brakolin::platform::WriteError("brakolin-format: not enough memory\n");
    return esFailed;
  }
}
