// What brakolin-format does with its command line: the options, and the run over every input.
#pragma once

#include <string>
#include <vector>

namespace brakolin::cli {

// What the command does with each input.
enum TMode { mdPrint, mdInPlace, mdCheck };

// The exit statuses, the worst of all inputs.
enum TExitStatus : int {
  esFine = 0,          // every input formatted (or, checked, already formatted)
  esNotFormatted = 1,  // an input is not JSON the reader takes, not UTF-8, or (checked) not formatted
  esFailed = 2,        // bad usage, or an input that could not be read, written or replaced
};

// The command line as understood.
struct TOptions {
  TMode Mode = mdPrint;
  bool LfOnly = true;  // set at start to the system's custom
  std::vector<std::string> Files;  // none: standard input
  bool ShowHelp = false;
  bool ShowVersion = false;
  bool StdinClosed = false;  // the command was started with no standard input at all
};

// Reads the arguments into Options; false with Problem set on bad usage.
bool ParseArguments(int argc, char** argv, TOptions& Options, std::string& Problem);
// Formats, rewrites or checks every input as Options say; the exit status.
TExitStatus RunCommand(const TOptions& Options);

}  // namespace brakolin::cli
