// What brakolin-format does with its command line: the options, and the run over every input.
#include "cli/Command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "cli/Compare.h"
#include "cli/Output.h"
#include "cli/Replace.h"
#include "platform/Platform.h"
#include "cli/Source.h"
#include "facade/JSONDoc.h"
#include "text/Text.h"
#include "text/TextFile.h"

namespace brakolin::cli {

namespace {

// Below a few megabytes starting threads and handing pieces over costs more than it gains.
constexpr uint64_t kThreadsFrom = 8 << 20;
// From this size on a file is printed while it is checked: the held output and the threads then
// cost little beside the input's size.
constexpr uint64_t kPrintWhileCheckingFrom = 32 << 20;

// The reader's own line for a text it cannot read.
constexpr const char* kCannotRead = "Не разобрать ничего";

// True when Failed is a want of memory or of a thread, which a road that needs less may not meet.
bool RanShort(const std::exception_ptr& Failed) {
  try {
    std::rethrow_exception(Failed);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::system_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Says Message on standard error, as the command's own.
void Report(const std::string& Message) { platform::WriteError("brakolin-format: " + Message + "\n"); }

// Standard output cannot be written: nothing more is tried.
struct EOutputLost {
  std::string Message;
};

// The command's work on each input in turn.
class TRun {
 public:
  explicit TRun(const TOptions& Options) : FOptions(Options) {
    // With one input formatted to standard output the failure lines stand alone, as they always
    // have; otherwise they say which input they are about.
    FNameFailures = Options.Mode != mdPrint || Options.Files.size() > 1;
  }

  // Formats, rewrites or checks the input at Path.
  TExitStatus One(const std::string& Path);

 private:
  // The second reading, of an input the first one accepted, by the mode.
  TExitStatus Print(TInputSource& In, const TReplacedMembers& Replaced);
  // Runs Print, which writes the formatted text of In to standard output but for what follows a
  // change of In; the status, a change said on standard error.
  TExitStatus Printed(TInputSource& In, const std::function<void()>& Print);
  // Prints a large file while its first reading checks its bytes on another thread, holding the
  // output back until the check is sure of it and replaces no member, as with most files: the
  // status then. Otherwise the output is dropped unseen, and the caller goes on the usual way: from
  // the check's verdict (Sure, Replaced) when Checked, as after a printing that failed before any
  // of it went out; from the first byte when not (no memory or thread for the check beside it).
  std::optional<TExitStatus> PrintWhileChecking(TInputSource& In, TReplacedMembers& Replaced, bool& Sure,
                                                bool& Checked);
  TExitStatus Compare(TInputSource& In, const TReplacedMembers& Replaced, const std::string& Name,
                      TReplacement* Replacement);

  const TOptions& FOptions;
  bool FNameFailures;
  // Memory or a thread ran short on a road that needs more: the rest of this input's work stays
  // on this thread.
  bool FShort = false;
};

TExitStatus TRun::One(const std::string& Path) {
  const std::string Name = InputName(Path);
  FShort = false;
  if (IsStandardInput(Path) && FOptions.StdinClosed) {
    Report(CannotReadMessage(Path, EBADF));
    return esFailed;
  }
  TInputSource In(Path);
  if (!In.Opened()) {
    Report(In.Message());
    return esFailed;
  }
  std::optional<TReplacement> Replacement;
  if (FOptions.Mode == mdInPlace) Replacement.emplace(Path, In.File());

  // The first reading checks the input whole: readable, UTF-8 and JSON, before anything is written.
  std::optional<std::u16string> Failure;
  TReplacedMembers Replaced;
  bool Sure = false;
  bool Checked = false;
  if (FOptions.Mode == mdPrint && In.Rereadable() && In.SizeWhenOpened() >= kPrintWhileCheckingFrom) {
    if (const std::optional<TExitStatus> Status = PrintWhileChecking(In, Replaced, Sure, Checked)) return *Status;
    if (!Checked && !In.Restart()) {
      Report("cannot read " + Name + " a second time");
      return esFailed;
    }
  }
  try {
    // A check of the bytes alone settles most files at a fraction of the reader's cost; the reader
    // checks the others. A stream is left to the reader, which stops keeping its bytes once it
    // fails, where an unsure check would keep reading and keeping them to the end.
    if (In.Rereadable() && !Checked) Sure = In.QuickCheck(Replaced);
    if (!Sure && (!In.Rereadable() || In.Rewind())) Replaced = CheckForFormat(In);
  } catch (const Exception& E) {
    Failure = E.Message();
  }
  // The rest must still be readable UTF-8, as when the input is read whole; an input that failed
  // is not read again, so what it has is not kept.
  if (!In.Drain(!Failure)) {
    Report(In.Message());
    return In.ReadFailed() ? esFailed : esNotFormatted;
  }
  if (Failure) {
    const std::string Reason = Utf16ToUtf8(*Failure);
    const std::string Said = std::string(kCannotRead) + "\n" + Reason + "\n";
    platform::WriteError(FNameFailures ? "brakolin-format: " + Name + " cannot be formatted:\n" + Said : Said);
    return esNotFormatted;
  }
  if (!In.Rewind()) {
    Report("cannot read " + Name + " a second time");
    return esFailed;
  }
  if (FOptions.Mode == mdPrint) return Print(In, Replaced);
  return Compare(In, Replaced, Name, Replacement ? &*Replacement : nullptr);
}

TExitStatus TRun::Print(TInputSource& In, const TReplacedMembers& Replaced) {
  TStreamSink Sink(stdout, "standard output");
  // Comparing stays on one thread: it reads back the blocks the reading holds.
  const auto Attempt = [&](bool OnThreads) {
    TUtf8Output Out(Sink, FOptions.LfOnly);
    const auto Write = [&](std::u16string_view Piece) { Out.Write(Piece); };
    if (OnThreads) FormatCheckedOnThreads(In, Replaced, Write);
    else FormatCheckedTo(In, Replaced, Write);
    Out.Write(u"\r\n");
    if (!In.Changed()) {
      Out.Finish();
      Sink.Flush();
    }
  };
  return Printed(In, [&] {
    if (In.Size() < kThreadsFrom || FShort) return Attempt(false);
    try {
      Attempt(true);
    } catch (...) {
      // Short of memory before a byte went out: again on this thread alone, which needs less.
      if (Sink.Wrote() || !RanShort(std::current_exception()) || !In.Rewind()) throw;
      FShort = true;
      Attempt(false);
    }
  });
}

TExitStatus TRun::Printed(TInputSource& In, const std::function<void()>& Print) {
  // An input that changed since it was checked: what the reader made of the rest may be anything,
  // an error or a text that is not the input's, so Print writes no more of it; what went out
  // already was read from the bytes the check saw.
  try {
    Print();
  } catch (const EWriteFailed& E) {
    throw EOutputLost{E.what()};
  } catch (const Exception&) {
    if (!In.Changed()) throw;
  }
  if (In.Changed()) {
    Report(In.Message());
    return esFailed;
  }
  return esFine;
}

std::optional<TExitStatus> TRun::PrintWhileChecking(TInputSource& In, TReplacedMembers& Replaced, bool& Sure,
                                                    bool& Checked) {
  Checked = false;
  // Whatever runs short of memory or of a thread before a byte went out leaves the file to the
  // usual road, which needs less: the check first, alone, then the printing on this thread.
  TStreamSink Sink(stdout, "standard output");
  // The printing goes on while it has room: a quarter of the input's size keeps the whole run
  // within the input's size even where the check itself keeps much (a document of many distinct
  // member names), and a ceiling keeps a file of gigabytes from taking as many. Once the room is
  // full the printing waits for the check.
  constexpr uint64_t MostHeld = uint64_t{256} << 20;
  std::optional<THeldSink> Held;
  std::optional<TUtf8Output> Out;
  std::optional<TInputSource> Second;
  std::exception_ptr CheckFailed;
  std::thread Check;
  try {
    Held.emplace(Sink, static_cast<size_t>(std::min<uint64_t>(In.SizeWhenOpened() / 4, MostHeld)));
    Out.emplace(*Held, FOptions.LfOnly);
    Second.emplace(In);
    Check = std::thread([&] {
      try {
        Sure = In.QuickCheck(Replaced);
      } catch (...) {
        CheckFailed = std::current_exception();
        Sure = false;
      }
      if (Sure && Replaced.empty()) {
        Held->Release();
      } else {
        Held->Drop();
        In.AbandonFollowers();
      }
    });
  } catch (...) {
    // Nothing was read yet.
    if (!RanShort(std::current_exception())) throw;
    FShort = true;
    return std::nullopt;
  }
  std::exception_ptr PrintFailed;
  try {
    FormatCheckedOnThreads(*Second, {}, [&](std::u16string_view Piece) { Out->Write(Piece); });
    Out->Write(u"\r\n");
    if (!Second->Changed()) Out->Finish();
  } catch (...) {
    PrintFailed = std::current_exception();
  }
  Check.join();
  if (CheckFailed) {
    // The output was dropped unseen: the check is made again alone, from the first byte.
    if (!RanShort(CheckFailed)) std::rethrow_exception(CheckFailed);
    FShort = true;
    return std::nullopt;
  }
  Checked = true;
  // A printing that failed before a byte went out is done again the usual way, with less memory
  // and from the check's verdict: what it meets then is what the user is told.
  if (PrintFailed && !Held->HandedOn() && RanShort(PrintFailed)) FShort = true;
  if (!Held->Released() || (PrintFailed && !Held->HandedOn())) return std::nullopt;
  // From here on this is the print, and ends as Print does.
  return Printed(*Second, [&] {
    if (PrintFailed) std::rethrow_exception(PrintFailed);
    if (!Second->Changed()) {
      Held->Finish();
      Sink.Flush();
    }
  });
}

TExitStatus TRun::Compare(TInputSource& In, const TReplacedMembers& Replaced, const std::string& Name,
                          TReplacement* Replacement) {
  // The output is compared with the blocks just read and checked, rather than with a third reading.
  In.HoldRecentBlocks();
  TCompareSink Sink(In, Name, Replacement);
  TUtf8Output Out(Sink, FOptions.LfOnly);
  bool Differs = true;
  try {
    FormatCheckedTo(In, Replaced, [&](std::u16string_view Piece) { Out.Write(Piece); });
    Out.Write(u"\r\n");
    Out.Finish();
    if (!In.Changed()) Differs = Sink.Finish();
  } catch (const EDiffers&) {
  } catch (const Exception&) {
    if (!In.Changed()) throw;
  }
  if (In.Changed()) {
    Report(Name + " changed while it was being formatted" + (Replacement ? "; it was not replaced" : ""));
    return esFailed;
  }
  if (!Differs) return esFine;
  if (!Replacement) {
    Report(Name + " is not formatted");
    return esNotFormatted;
  }
  Replacement->Commit(In.Changed(), [&] { In.Close(); });
  return esFine;
}

}  // namespace

bool ParseArguments(int argc, char** argv, TOptions& Options, std::string& Problem) {
  bool OptionsEnded = false;
  bool ModeGiven = false;
  const auto SetMode = [&](TMode Mode) {
    if (ModeGiven && Options.Mode != Mode) {
      Problem = "--in-place and --check cannot be given together";
      return false;
    }
    Options.Mode = Mode;
    ModeGiven = true;
    return true;
  };
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (OptionsEnded || Arg == "-" || Arg.empty() || Arg[0] != '-') {
      Options.Files.emplace_back(Arg);
    } else if (Arg == "--") {
      OptionsEnded = true;
    } else if (Arg == "--lf") {
      Options.LfOnly = true;
    } else if (Arg == "--crlf") {
      Options.LfOnly = false;
    } else if (Arg == "-i" || Arg == "--in-place") {
      if (!SetMode(mdInPlace)) return false;
    } else if (Arg == "--check") {
      if (!SetMode(mdCheck)) return false;
    } else if (Arg == "--help" || Arg == "-h") {
      Options.ShowHelp = true;
    } else if (Arg == "--version") {
      Options.ShowVersion = true;
    } else {
      Problem = "unknown option '" + std::string(Arg) + "'";
      return false;
    }
  }
  if (Options.Mode == mdInPlace) {
    if (Options.Files.empty()) {
      Problem = "--in-place needs at least one FILE";
      return false;
    }
    if (std::any_of(Options.Files.begin(), Options.Files.end(), IsStandardInput)) {
      Problem = "standard input cannot be rewritten in place";
      return false;
    }
  }
  return true;
}

TExitStatus RunCommand(const TOptions& Options) {
  TRun Run(Options);
  const std::vector<std::string> Stdin{"-"};
  TExitStatus Status = esFine;
  for (const std::string& Path : Options.Files.empty() ? Stdin : Options.Files) {
    TExitStatus One;
    try {
      One = Run.One(Path);
    } catch (const EOutputLost& E) {
      Report(E.Message);
      return esFailed;
    } catch (const EFileFailed& E) {
      Report(E.what());
      One = esFailed;
    } catch (const std::bad_alloc&) {
      Report("not enough memory to format " + InputName(Path) +
             (Options.Mode == mdInPlace ? "; it is left as it was" : ""));
      One = esFailed;
    } catch (const std::exception& E) {
      Report(InputName(Path) + ": " + E.what());
      One = esFailed;
    }
    Status = std::max(Status, One);
  }
  return Status;
}

}  // namespace brakolin::cli
