// brakolin-format: formats JSON from a file or standard input the way the window's Format command does.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>

#include "cli/Input.h"
#include "cli/Output.h"
#include "facade/JSONDoc.h"
#include "text/Text.h"

namespace {

constexpr const char* kUsage =
    "Usage: brakolin-format [--lf] [FILE]\n"
    "Formats the JSON text of FILE, or of standard input when FILE is absent or \"-\",\n"
    "and writes it indented to standard output as UTF-8.\n"
    "\n"
    "  --lf       end lines with LF instead of CR LF\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 formatted, 1 the text could not be read as JSON,\n"
    "2 bad usage, unreadable file or invalid UTF-8.\n";

int UsageError(const std::string& Problem) {
  std::fprintf(stderr, "brakolin-format: %s\n%s", Problem.c_str(), kUsage);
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
      std::fputs(kUsage, stdout);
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

  try {
    brakolin::cli::TInput In = brakolin::cli::ReadInput(Path);
    if (!In.Ok) {
      std::fprintf(stderr, "brakolin-format: %s\n", In.Message.c_str());
      return 2;
    }
    // The window's editor hands over CR LF line breaks only; positions in errors count on them.
    std::u16string Text = brakolin::NormalizeLineBreaks(In.Text);
    std::u16string().swap(In.Text);

    brakolin::cli::TUtf8Output Out(stdout, LfOnly);
    brakolin::FormatTextTo(Text, [&](std::u16string_view Piece) { Out.Write(Piece); });
    Out.Write(u"\r\n");
    if (!Out.Finish()) {
      std::fputs("brakolin-format: cannot write to standard output\n", stderr);
      return 2;
    }
    return 0;
  } catch (const brakolin::Exception& E) {
    const std::string Message = brakolin::Utf16ToUtf8(E.Message());
    std::fprintf(stderr, "Не разобрать ничего\n%s\n", Message.c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "brakolin-format: %s\n", E.what());
    return 2;
  }
}
