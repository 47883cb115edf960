// brakolin-format: formats JSON from a file or standard input the way the window's Format command does.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>

#include "cli/HelpText.h"
#include "cli/Output.h"
#include "cli/Source.h"
#include "facade/JSONDoc.h"
#include "text/Text.h"
#include "text/TextFile.h"

namespace {

int UsageError(const std::string& Problem) {
  std::fprintf(stderr, "brakolin-format: %s\n%s", Problem.c_str(), brakolin::cli::kHelpText);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool LfOnly = false;
  bool OptionsEnded = false;
  std::string Path;
  bool HavePath = false;
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (!OptionsEnded && Arg == "--") {
      OptionsEnded = true;
    } else if (!OptionsEnded && Arg == "--lf") {
      LfOnly = true;
    } else if (!OptionsEnded && (Arg == "--help" || Arg == "-h")) {
      std::fputs(brakolin::cli::kHelpText, stdout);
      return 0;
    } else if (!OptionsEnded && Arg == "--version") {
      std::puts("brakolin-format " BRAKOLIN_VERSION);
      return 0;
    } else if (!OptionsEnded && Arg.size() > 1 && Arg[0] == '-') {
      return UsageError("unknown option '" + std::string(Arg) + "'");
    } else if (HavePath) {
      return UsageError("more than one input file");
    } else {
      Path = Arg;
      HavePath = true;
    }
  }

  // Dates are shown in the local time zone, so TZ must be in effect before anything is read.
  tzset();

  brakolin::cli::TInputSource In(Path);
  if (!In.Opened()) {
    std::fprintf(stderr, "brakolin-format: %s\n", In.Message().c_str());
    return 2;
  }
  // The input is read twice, piece by piece. The first reading checks it: readable, valid UTF-8
  // and valid JSON, since a failure writes nothing to standard output. The second prints it while
  // reading, straight to standard output, so that neither the input, its tree nor the output
  // stands whole in memory (an input that cannot be read again is kept as its bytes).
  bool Failed = false, OtherFailed = false;
  std::u16string Failure;     // why the text could not be formatted
  std::string OtherFailure;   // an error of another kind (memory, say)
  // Runs Step, keeping what it raises.
  const auto Attempt = [&](auto&& Step) {
    try {
      Step();
    } catch (const brakolin::Exception& E) {
      Failed = true;
      Failure = E.Message();
    } catch (const std::exception& E) {
      OtherFailed = true;
      OtherFailure = E.what();
    }
  };
  brakolin::TReplacedMembers Replaced;
  // A check of the bytes alone settles most inputs at a fraction of the reader's cost; the reader
  // checks the others.
  if (!In.QuickCheck(Replaced) && In.Rewind()) Attempt([&] { Replaced = brakolin::CheckForFormat(In); });
  // Whatever the reader left unread must still be readable UTF-8, as when the input is read whole.
  if (!In.Drain()) {
    std::fprintf(stderr, "brakolin-format: %s\n", In.Message().c_str());
    return 2;
  }
  if (!OtherFailed && !Failed && !In.Rewind()) {
    OtherFailed = true;
    OtherFailure = "cannot read " + brakolin::InputName(Path) + " a second time";
  }
  if (!OtherFailed && !Failed) {
    brakolin::cli::TUtf8Output Out(stdout, LfOnly);
    Attempt([&] {
      const auto Write = [&](std::u16string_view Piece) { Out.Write(Piece); };
      // Below a few megabytes starting two threads and handing pieces over costs more than it gains.
      constexpr uint64_t ThreadsFrom = 8 << 20;
      if (In.Size() >= ThreadsFrom) brakolin::FormatCheckedOnThreads(In, Replaced, Write);
      else brakolin::FormatCheckedTo(In, Replaced, Write);
      Out.Write(u"\r\n");
    });
    // An input that changed since it was checked: what the reader made of the rest may be
    // anything, an error or a text that is not the input's, so it is not written; what went out
    // already was read from the bytes the check saw.
    if (In.Changed()) {
      std::fprintf(stderr, "brakolin-format: %s\n", In.Message().c_str());
      return 2;
    }
    if (!Failed && !OtherFailed && !Out.Finish()) {
      std::fputs("brakolin-format: cannot write to standard output\n", stderr);
      return 2;
    }
  }
  if (OtherFailed) {
    std::fprintf(stderr, "brakolin-format: %s\n", OtherFailure.c_str());
    return 2;
  }
  if (Failed) {
    const std::string Message = brakolin::Utf16ToUtf8(Failure);
    std::fprintf(stderr, "Не разобрать ничего\n%s\n", Message.c_str());
    return 1;
  }
  return 0;
}
