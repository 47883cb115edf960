// Tests of the brakolin-format command run as a process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/Output.h"
#include "cli/Source.h"
#include "facade/JSONDoc.h"
#include "text/Text.h"
#include "text/TextFile.h"

namespace {

struct TRun {
  int Status = -1;  // the exit status, -1 when a signal ended the command
  int Signal = 0;   // that signal
  std::string Out, Err;
};

std::string ReadFile(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// The path of a new empty file of its own; empty when none could be made.
std::string NewTempFile() {
  char Tmpl[] = "/tmp/brakolin-source-XXXXXX";
  const int Fd = mkstemp(Tmpl);
  if (Fd < 0) return "";
  close(Fd);
  return Tmpl;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    char Tmpl[] = "/tmp/brakolin-cli-XXXXXX";
    ASSERT_NE(mkdtemp(Tmpl), nullptr);
    FDir = Tmpl;
    // A command that ends before it has read all of a pipe must not end the test.
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  // Runs the command with Args, Stdin as standard input (a file, or with Piped a pipe) and Env
  // added to the environment.
  TRun Run(const std::vector<std::string>& Args, const std::string& Stdin = "",
           const std::vector<std::pair<std::string, std::string>>& Env = {}, bool Piped = false) {
    const std::string In = FDir + "/in", Out = FDir + "/out", Err = FDir + "/err";
    WriteFile(In, Stdin);
    int Pipe[2] = {-1, -1};
    if (Piped && pipe(Pipe) != 0) return {};
    const pid_t Pid = fork();
    if (Pid == 0) {
      const int Fi = Piped ? Pipe[0] : open(In.c_str(), O_RDONLY);
      if (Piped) close(Pipe[1]);
      const int Fo = open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int Fe = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (Fi < 0 || Fo < 0 || Fe < 0) _exit(127);
      dup2(Fi, 0);
      dup2(Fo, 1);
      dup2(Fe, 2);
      signal(SIGPIPE, SIG_DFL);
      if (FInChild) FInChild();
      for (const auto& [K, V] : Env) setenv(K.c_str(), V.c_str(), 1);
      std::vector<char*> Argv{const_cast<char*>(FExe.c_str())};
      for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
      Argv.push_back(nullptr);
      execv(FExe.c_str(), Argv.data());
      _exit(127);
    }
    if (Piped) {
      close(Pipe[0]);
      for (size_t At = 0; At < Stdin.size();) {
        const ssize_t N = write(Pipe[1], Stdin.data() + At, Stdin.size() - At);
        if (N <= 0) break;
        At += static_cast<size_t>(N);
      }
      close(Pipe[1]);
    }
    TRun R;
    int WStatus = 0;
    waitpid(Pid, &WStatus, 0);
    R.Status = WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : -1;
    R.Signal = WIFSIGNALED(WStatus) ? WTERMSIG(WStatus) : 0;
    R.Out = ReadFile(Out);
    R.Err = ReadFile(Err);
    return R;
  }

  std::string FDir;
  // Run in the command's process just before it starts, its descriptors set: to change them.
  std::function<void()> FInChild;
  std::string FExe = BRAKOLIN_FORMAT_EXE;
};

// Every CR LF of Text as LF.
std::string WithLf(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I)
    if (!(Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')) Out += Text[I];
  return Out;
}

// What the library gives for the same text, as the command must write it: the window's text with
// one more line break, and LF line ends unless Crlf.
std::string LibraryOutput(const std::string& Utf8, bool Crlf = false) {
  const std::string Window = brakolin::Utf16ToUtf8(brakolin::FormatText(brakolin::Utf8ToUtf16(Utf8))) + "\r\n";
  return Crlf ? Window : WithLf(Window);
}

TEST_F(Cli, FormatsStandardInputWithOneFinalBreak) {
  const TRun R = Run({}, "[1,2]");
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, "[\n1,\n2\n]\n");
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(Run({"-"}, "[1,2]").Out, R.Out);
}

TEST_F(Cli, FormatsAFileAndMatchesTheLibrary) {
  const std::string Text = "{\"\xD0\xB8\xD0\xBC\xD1\x8F\":\"\xF0\x9F\x98\x80\",\"a\":[{},[]]}";
  WriteFile(FDir + "/file.json", Text);
  const TRun R = Run({FDir + "/file.json"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, LibraryOutput(Text));
  EXPECT_NE(R.Out.find("\xD0\xB8\xD0\xBC\xD1\x8F"), std::string::npos) << "Cyrillic written as itself";
}

// LF unless --crlf asks for the window's CR LF; of the two options the last one counts.
TEST_F(Cli, LineEndOptions) {
  const std::string In = "{\"a\":[1,\"x\"]}";
  const std::string Lf = "{\n  \"a\":  \n  [\n1,\n\"x\"  \n  ]\n}\n";
  const std::string Crlf = "{\r\n  \"a\":  \r\n  [\r\n1,\r\n\"x\"  \r\n  ]\r\n}\r\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> Cases = {
      {{}, Lf}, {{"--lf"}, Lf}, {{"--crlf"}, Crlf}, {{"--lf", "--crlf"}, Crlf}, {{"--crlf", "--lf"}, Lf},
  };
  for (const auto& [Args, Out] : Cases) {
    const TRun R = Run(Args, In);
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, Out) << ::testing::PrintToString(Args);
  }
  EXPECT_EQ(Crlf, LibraryOutput(In, true)) << "the window's text, byte for byte";
}

TEST_F(Cli, ByteOrderMarkIsDropped) {
  const TRun R = Run({}, "\xEF\xBB\xBF[\"\xC3\xA9\"]");
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, "[\n\"\xC3\xA9\"\n]\n");
}

TEST_F(Cli, InvalidUtf8NamesTheByteOffset) {
  // Every kind of fault, and the offset of the byte where its sequence starts.
  const std::string Long(300000, ' ');  // past the first block the command reads
  const std::vector<std::pair<std::string, size_t>> Cases = {
      {"[\"\xFF\"]", 2},
      {"\xEF\xBB\xBF[\"\xC0\x80\"]", 5},  // counted in the file, mark included
      {"[\"\xC1\xBF\"]", 2},               // overlong forms of two, three and four bytes
      {"[\"\xE0\x80\xAF\"]", 2},
      {"[\"\xF0\x80\x80\xAF\"]", 2},
      {"[\"\xED\xA0\x80\"]", 2},           // encoded surrogates, high and low
      {"[\"\xED\xBF\xBF\"]", 2},
      {"[\"\xF4\x90\x80\x80\"]", 2},       // above U+10FFFF, and leads that only such values have
      {"[\"\xF5\x80\x80\x80\"]", 2},
      {"[\"\xF8\x88\x80\x80\x80\"]", 2},
      {"[\"\xFE\xFF\"]", 2},
      {"[\"a\x80\"]", 3},                  // continuation bytes with no lead
      {"[\"\xC3\xA9\xBF\"]", 4},
      {"[\"\xC3\xC3\xA9\"]", 2},           // truncated: by another lead, by ASCII, by the end
      {"[\"\xE2\x82\" ]", 2},
      {"[1,\"\xE2\x82", 4},
      {"[1,\"\xF0\x9F\x98", 4},
      {"[1,\"\xC3", 4},
      {"[\"ok\"] \xFF", 7},                // after the value, where the reader never looks
      {"[" + Long + "\"\xC0\xAF\"]", 300002},
  };
  for (const auto& [In, Offset] : Cases) {
    const TRun R = Run({}, In);
    EXPECT_EQ(R.Status, 1) << Offset;
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, "brakolin-format: invalid UTF-8 in standard input at byte offset " + std::to_string(Offset) + "\n");
  }
}

TEST_F(Cli, AwkwardInputsReadAsTheWindowReadsThem) {
  // A character and a CR LF cut by the border of the blocks the command reads, which are no
  // larger than 256 KiB: the character stays whole and the break counts once.
  constexpr size_t Border = 256 * 1024;
  const std::string Pad(Border - 3, ' ');
  EXPECT_EQ(Run({"--crlf"}, "[" + Pad + "\"\xD0\xB6\"]").Out, "[\r\n\"\xD0\xB6\"\r\n]\r\n");
  EXPECT_EQ(Run({}, "[" + Pad + " \r\n+]").Err, "Не разобрать ничего\nUnexpected token ILLEGAL. (Line: 2 Col: 2)\n");
  EXPECT_EQ(Run({}, "[" + Pad + " \r+]").Err, "Не разобрать ничего\nUnexpected token ILLEGAL. (Line: 2 Col: 2)\n");
  const std::vector<std::pair<std::string, std::string>> Failures = {
      {"\xEF\xBB\xBF", "No JSON value found"},                            // a byte-order mark alone
      {std::string("[1,\0 2]", 7), "Unexpected end of input. (Line: 1 Col: 3)"},  // a NUL ends the text
      {std::string("\0[1]", 4), "No JSON value found"},
  };
  for (const auto& [In, Message] : Failures) {
    const TRun R = Run({}, In);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, "Не разобрать ничего\n" + Message + "\n");
  }
  EXPECT_EQ(Run({}, std::string("[\"a\0b\"]", 7)).Status, 1);
  // A text that is "{}" once trimmed is the empty object, whatever control characters stand around it.
  for (const std::string& In : {std::string("\x01{}"), std::string("\0\f{}\0", 5)})
    EXPECT_EQ(Run({}, In).Out, "{\n\n}\n");
}

TEST_F(Cli, FormattingFailureGivesTwoLinesOnStandardError) {
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {"[1", "Unexpected end of input. (Line: 1 Col: 2)"},
      {"", "No JSON value found"},
      {" \n ", "No JSON value found"},
  };
  for (const auto& [In, Message] : Cases) {
    const TRun R = Run({}, In);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, "Не разобрать ничего\n" + Message + "\n");
  }
}

// The command reads its input twice: a pipe cannot be read again, so its bytes are kept. Through a
// pipe or from a file, the same output, exit status and messages.
TEST_F(Cli, StandardInputThroughAPipeReadsAsAFile) {
  std::string Large = "{\"meta\":{\"n\":1,\"n\":2},\"records\":[";
  for (int I = 0; I < 3000; ++I)
    Large += "{\"id\":" + std::to_string(I) + ",\"name\":\"\xD0\xB8\xD0\xBC\xD1\x8F\",\"id\":" + std::to_string(-I) +
             ",\"at\":\"2021-06-15\",\"t\":\"a\\tb \\u00e9\"},";
  Large += "{}],\"meta\":null}";
  for (const std::string& In : {Large, std::string("{\"x\":1,\"y\":2,\"x\":[3]}"), std::string("[1"),
                                std::string("[1,\xFF]"), Large + "\xC3", std::string("")}) {
    SCOPED_TRACE(In.substr(0, 40));
    WriteFile(FDir + "/file.json", In);
    const TRun FromFile = Run({FDir + "/file.json"});
    const TRun FromPipe = Run({}, In, {}, true);
    EXPECT_EQ(FromPipe.Status, FromFile.Status);
    EXPECT_EQ(FromPipe.Out, FromFile.Out);
    std::string Err = FromFile.Err;
    const std::string Name = "'" + FDir + "/file.json'";
    if (const size_t At = Err.find(Name); At != std::string::npos) Err.replace(At, Name.size(), "standard input");
    EXPECT_EQ(FromPipe.Err, Err);
    EXPECT_EQ(FromFile.Out, FromFile.Status == 0 ? LibraryOutput(In) : "");
  }
  EXPECT_GT(Large.size(), size_t{200000}) << "many blocks of input";
}

// A file read again must hold the bytes that were checked. Changed while its output is being written
// (the command waits on a full pipe, far from the file's end), the command stops with status 2 and
// says so: neither a text that is not the input's nor a syntax error of a text it never checked.
// Small, the file is checked and then printed; large, printed while it is checked.
TEST_F(Cli, FileChangedBetweenItsReadingsIsAnError) {
  for (const int Records : {80000, 700000}) {
  SCOPED_TRACE(Records);
  std::string Doc = "[";
  for (int I = 0; I < Records; ++I) Doc += "{\"id\":" + std::to_string(I) + ",\"name\":\"r\\u00e9cord\",\"v\":[1.5,true]},";
  Doc += "{\"id\":-1}]";
  const std::string Path = FDir + "/file.json";
  const std::string Expected = LibraryOutput(Doc);
  const size_t Late = Doc.size() - 20;  // well past what has been read when the output first comes
  // Each way to change the file, done once the command has begun to write.
  const std::vector<std::pair<const char*, std::function<void()>>> Changes = {
      {"same size, other digits", [&] { std::fstream(Path, std::ios::in | std::ios::out | std::ios::binary).seekp(Late) << "7"; }},
      {"cut short", [&] { ASSERT_EQ(truncate(Path.c_str(), static_cast<off_t>(Doc.size() / 4 * 3)), 0); }},
      {"grown", [&] { std::ofstream(Path, std::ios::app | std::ios::binary) << "   "; }},
  };
  for (const auto& [Name, Change] : Changes) {
    SCOPED_TRACE(Name);
    WriteFile(Path, Doc);
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    const std::string Err = FDir + "/err";
    const pid_t Pid = fork();
    if (Pid == 0) {
      const int Fe = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(Pipe[1], 1);
      dup2(Fe, 2);
      close(Pipe[0]);
      execl(BRAKOLIN_FORMAT_EXE, BRAKOLIN_FORMAT_EXE, Path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(Pipe[1]);
    std::string Out;
    char Buf[4096];
    bool Changed = false;
    for (ssize_t N; (N = read(Pipe[0], Buf, sizeof Buf)) > 0;) {
      Out.append(Buf, static_cast<size_t>(N));
      if (!Changed) Change();
      Changed = true;
    }
    close(Pipe[0]);
    int WStatus = 0;
    waitpid(Pid, &WStatus, 0);
    ASSERT_TRUE(Changed) << "the command wrote before the change";
    EXPECT_EQ(WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : -1, 2);
    EXPECT_EQ(ReadFile(Err), "brakolin-format: '" + Path + "' changed while it was being formatted\n");
    EXPECT_LT(Out.size(), Expected.size());
    EXPECT_EQ(Out, Expected.substr(0, Out.size())) << "what went out was read from the checked bytes";
  }
  EXPECT_GT(Doc.size(), size_t{3} << 20) << "the change lies far past the first megabyte of output";
  }
}

// The source itself: a second reading of a changed file hands on none of the changed block.
TEST(InputSource, SecondReadingHoldsTheFirstOnesBytes) {
  const std::string Path = NewTempFile();
  ASSERT_FALSE(Path.empty());
  const auto ReadAll = [](brakolin::cli::TInputSource& In) {
    std::u16string Text;
    for (std::u16string_view P; !(P = In.NextPiece()).empty();) Text += P;
    return Text;
  };
  for (const char* Then : {"[1,2]", "[1,3]", "[1,2,3]", "[1]"}) {
    SCOPED_TRACE(Then);
    WriteFile(Path, "[1,2]");
    brakolin::cli::TInputSource In(Path);
    EXPECT_EQ(ReadAll(In), u"[1,2]");
    ASSERT_TRUE(In.Drain());
    WriteFile(Path, Then);
    ASSERT_TRUE(In.Rewind());
    const bool Same = std::string_view(Then) == "[1,2]";
    EXPECT_EQ(ReadAll(In), Same ? u"[1,2]" : u"");
    EXPECT_EQ(In.Changed(), !Same);
  }
  unlink(Path.c_str());
}

// A second reading made while the first is still on its way, on another thread, hands on the
// text the first one checks; once the first is abandoned, it ends at its next block.
TEST(InputSource, ReadingThatFollowsTheFirstOne) {
  const std::string Path = NewTempFile();
  ASSERT_FALSE(Path.empty());
  std::string Doc = "\xEF\xBB\xBF[";
  for (int I = 0; Doc.size() < (1u << 20) + 5; ++I) Doc += "\"\xD0\xB6" + std::to_string(I) + "\",\n";
  Doc += "0]";
  WriteFile(Path, Doc);
  const std::u16string Expected = brakolin::ReadTextFile(Path).Text;
  {
    brakolin::cli::TInputSource In(Path);
    brakolin::cli::TInputSource Second(In);
    brakolin::TReplacedMembers Replaced;
    bool Sure = false;
    std::thread First([&] { Sure = In.QuickCheck(Replaced); });
    std::u16string Text;
    for (std::u16string_view P; !(P = Second.NextPiece()).empty();) Text += P;
    First.join();
    EXPECT_TRUE(Sure);
    EXPECT_FALSE(Second.Changed());
    EXPECT_TRUE(Text == Expected);
    // The first reading is read again afterwards as any other.
    ASSERT_TRUE(In.Rewind());
    std::u16string Again;
    for (std::u16string_view P; !(P = In.NextPiece()).empty();) Again += P;
    EXPECT_TRUE(Again == Expected);
  }
  {
    brakolin::cli::TInputSource In(Path);
    brakolin::cli::TInputSource Second(In);
    In.AbandonFollowers();
    EXPECT_THROW(Second.NextPiece(), brakolin::cli::EReadingAbandoned);
  }
  unlink(Path.c_str());
}

TEST_F(Cli, EveryLineBreakStyleReadsAsCrLf) {
  // The error position counts lines the same way, whichever breaks the input uses.
  const TRun Crlf = Run({}, "[\r\n1\r\n2]");
  EXPECT_EQ(Crlf.Status, 1);
  for (const char* In : {"[\n1\n2]", "[\r1\r2]", "[\r1\n2]"}) {
    const TRun R = Run({}, In);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, Crlf.Err);
  }
  EXPECT_NE(Crlf.Err.find("Line: 3"), std::string::npos) << Crlf.Err;
  EXPECT_EQ(Run({"--crlf"}, "[1,\r2]").Out, "[\r\n1,\r\n2\r\n]\r\n");
}

TEST_F(Cli, UnreadableInputIsAnError) {
  for (const std::string& Path : {FDir + "/missing.json", FDir}) {
    const TRun R = Run({Path});
    EXPECT_EQ(R.Status, 2) << Path;
    EXPECT_EQ(R.Out, "");
    EXPECT_NE(R.Err.find(Path), std::string::npos) << R.Err;
  }
}

TEST_F(Cli, WindowReadsFilesAsTheCommandDoes) {
  // The window opens files with ReadTextFile: its text, or its message, must be the command's.
  const std::string Path = FDir + "/file.json";
  const std::vector<std::string> Files = {
      "[1,\n2]", "[\r1,\r\n2,\n+3]", "\xEF\xBB\xBF{\"a\":\r\"\xD0\x96\"}", "\xEF\xBB\xBF",
      "[\"\xFF\"]", "\xEF\xBB\xBF[\"\xE2\x82\"]", "[1]\n\xC0", std::string("[1,\0 2]", 7),
  };
  for (const std::string& Bytes : Files) {
    WriteFile(Path, Bytes);
    const brakolin::TTextFile File = brakolin::ReadTextFile(Path);
    const TRun R = Run({Path});
    if (!File.Ok) {
      EXPECT_EQ(R.Status, 1) << Bytes;  // not UTF-8: the file's fault, as a syntax error is
      EXPECT_EQ(R.Err, "brakolin-format: " + File.Message + "\n");
      continue;
    }
    std::string Expected;
    try {
      Expected = WithLf(brakolin::Utf16ToUtf8(brakolin::FormatText(File.Text)) + "\r\n");
      EXPECT_EQ(R.Status, 0) << Bytes;
      EXPECT_EQ(R.Out, Expected);
    } catch (const brakolin::Exception& E) {
      EXPECT_EQ(R.Status, 1) << Bytes;
      EXPECT_EQ(R.Err, "Не разобрать ничего\n" + brakolin::Utf16ToUtf8(E.Message()) + "\n");
    }
  }
  for (const std::string& Unreadable : {FDir + "/missing.json", FDir}) {
    const brakolin::TTextFile File = brakolin::ReadTextFile(Unreadable);
    EXPECT_FALSE(File.Ok);
    EXPECT_EQ(Run({Unreadable}).Err, "brakolin-format: " + File.Message + "\n");
  }
}

TEST_F(Cli, Options) {
  const TRun Version = Run({"--version"});
  EXPECT_EQ(Version.Status, 0);
  EXPECT_EQ(Version.Out, "brakolin-format 1.0.0\n");

  const TRun Help = Run({"--help"});
  EXPECT_EQ(Help.Status, 0);
  EXPECT_EQ(Help.Out.rfind("Usage: brakolin-format [OPTION]... [FILE]...\n", 0), 0u);

  // Each with the reason it gives.
  const std::vector<std::pair<std::vector<std::string>, std::string>> Bad = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-i"}, "--in-place needs at least one FILE"},
      {{"--in-place", "a", "-"}, "standard input cannot be rewritten in place"},
      {{"-i", "--check", "a"}, "--in-place and --check cannot be given together"},
  };
  for (const auto& [Args, Reason] : Bad) {
    const TRun R = Run(Args, "[1]");
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err.rfind("brakolin-format: " + Reason + "\nUsage:", 0), 0u) << R.Err;
  }
  // After "--" a name that begins with "-" is a file.
  EXPECT_NE(Run({"--", "--check"}).Err.find("cannot open '--check'"), std::string::npos);
}

TEST_F(Cli, DatesFollowTheTimeZone) {
  const std::string In = "[\"2021-06-15T08:30:00Z\"]";
  EXPECT_EQ(Run({}, In, {{"TZ", "<+03>-3"}}).Out, "[\n\"2021-06-15T11:30:00.000\"\n]\n");
  EXPECT_EQ(Run({}, In, {{"TZ", "UTC0"}}).Out, "[\n\"2021-06-15T08:30:00.000\"\n]\n");
}

TEST_F(Cli, LoneSurrogateIsWrittenAsReplacementCharacter) {
  const TRun R = Run({}, "[\"\\ud83d\",\"\\ude00x\"]");
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, "[\n\"\xEF\xBF\xBD\",\n\"\xEF\xBF\xBDx\"\n]\n");
}

// Everything TUtf8Output wrote to a temporary stream, the text given in pieces cut at A and B.
std::string WriteInPieces(std::u16string_view Text, bool LfOnly, size_t A, size_t B) {
  std::FILE* F = std::tmpfile();
  brakolin::cli::TUtf8Output Out(F, LfOnly);
  Out.Write(Text.substr(0, A));
  Out.Write(Text.substr(A, B - A));
  Out.Write(Text.substr(B));
  EXPECT_TRUE(Out.Finish());
  std::string Bytes(static_cast<size_t>(std::ftell(F)), '\0');
  std::rewind(F);
  EXPECT_EQ(std::fread(Bytes.data(), 1, Bytes.size(), F), Bytes.size());
  std::fclose(F);
  return Bytes;
}

TEST(Utf8Output, PairsAndLineBreaksCutBetweenPiecesAreJoined) {
  const std::u16string Text = u"a\xd83d\xde00\r\n\xd83d\r\r\n\xde00\u0436\r";
  const std::string Crlf = "a\xF0\x9F\x98\x80\r\n\xEF\xBF\xBD\r\r\n\xEF\xBF\xBD\xD0\xB6\r";
  const std::string Lf = "a\xF0\x9F\x98\x80\n\xEF\xBF\xBD\r\n\xEF\xBF\xBD\xD0\xB6\r";
  for (size_t A = 0; A <= Text.size(); ++A)
    for (size_t B = A; B <= Text.size(); ++B) {
      ASSERT_EQ(WriteInPieces(Text, false, A, B), Crlf) << A << "," << B;
      ASSERT_EQ(WriteInPieces(Text, true, A, B), Lf) << A << "," << B;
    }
}

// Records what it is handed, which is never an empty write.
class TRecordingSink : public brakolin::cli::TByteSink {
 public:
  void Put(const char* Data, size_t Size) override {
    EXPECT_GT(Size, 0u);
    Bytes.append(Data, Size);
  }
  std::string Bytes;
};

TEST(Utf8Output, PiecesSmallAndLargerThanTheBufferComeOutWhole) {
  // Piece sizes in units: many small ones that fill and hand on the buffer again and again, and
  // pieces too large for it, before and after which it must be emptied in order.
  const std::vector<std::vector<size_t>> Cases = {
      {7, 300000, 3}, {25000, 25000, 25000, 25000}, {1, 90000, 1, 90000, 200000, 2}, std::vector<size_t>(3000, 61)};
  const std::u16string Sample = u"ab\u0436\r\n\xd83d\xde00 \u4e2d";
  for (const std::vector<size_t>& Sizes : Cases) {
    std::u16string Text;
    for (size_t Size : Sizes)
      for (size_t I = 0; I < Size; ++I) Text += Sample[Text.size() % Sample.size()];
    std::string Lf = brakolin::Utf16ToUtf8(Text);
    for (size_t At = Lf.find("\r\n"); At != std::string::npos; At = Lf.find("\r\n", At)) Lf.erase(At, 1);
    for (const bool LfOnly : {false, true}) {
      TRecordingSink Sink;
      brakolin::cli::TUtf8Output Out(Sink, LfOnly);
      size_t From = 0;
      for (size_t Size : Sizes) {
        Out.Write(std::u16string_view(Text).substr(From, Size));
        From += Size;
      }
      EXPECT_TRUE(Out.Finish());
      // Compared whole, not printed: a difference in megabytes of text would drown the report.
      EXPECT_TRUE(Sink.Bytes == (LfOnly ? Lf : brakolin::Utf16ToUtf8(Text)))
          << Sizes.size() << " pieces, LfOnly " << LfOnly << ", " << Sink.Bytes.size() << " bytes";
    }
  }
}

// Held bytes come out in their order once released, before any later ones; dropped, they never
// come out, and a writer waiting for room is let go with EOutputDropped.
TEST(HeldSink, ReleasedInOrderOrDropped) {
  {
    TRecordingSink Target;
    brakolin::cli::THeldSink Held(Target, 4);
    Held.Put("ab", 2);
    Held.Put("cd", 2);
    EXPECT_EQ(Target.Bytes, "");
    // Past its room the writer waits for the word, given here from another thread.
    std::thread Writer([&] { Held.Put("ef", 2); });
    Held.Release();
    Writer.join();
    Held.Put("g", 1);
    Held.Finish();
    EXPECT_EQ(Target.Bytes, "abcdefg");
  }
  {
    TRecordingSink Target;
    brakolin::cli::THeldSink Held(Target, 4);
    Held.Put("abcd", 4);
    Held.Release();
    Held.Finish();
    EXPECT_EQ(Target.Bytes, "abcd") << "held bytes go on at the end when no write follows";
  }
  {
    TRecordingSink Target;
    brakolin::cli::THeldSink Held(Target, 4);
    Held.Put("abcd", 4);
    bool Dropped = false;
    std::thread Writer([&] {
      try {
        Held.Put("ef", 2);
      } catch (const brakolin::cli::EOutputDropped&) {
        Dropped = true;
      }
    });
    Held.Drop();
    Writer.join();
    EXPECT_TRUE(Dropped);
    Held.Finish();
    EXPECT_EQ(Target.Bytes, "");
    EXPECT_FALSE(Held.Released());
  }
}

TEST_F(Cli, LargeOutputSurvivesChunkBorders) {
  // Many pieces of output: pairs and CR LF must not be split by the buffering.
  std::string In = "[";
  for (int I = 0; I < 60000; ++I) In += (I % 3 ? "\"\\ud83d\\ude00\"," : "\"\xF0\x9F\x98\x80\xD0\xB6\",");
  In += "1]";
  const TRun R = Run({"--crlf"}, In);
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, LibraryOutput(In, true));
  EXPECT_EQ(R.Out.find("\xEF\xBF\xBD"), std::string::npos);

  const TRun Lf = Run({}, In);
  EXPECT_EQ(Lf.Out.find('\r'), std::string::npos);
  std::string Expected = R.Out;
  std::erase(Expected, '\r');
  EXPECT_EQ(Lf.Out, Expected);
}

struct stat StatOf(const std::string& Path) {
  struct stat St {};
  EXPECT_EQ(lstat(Path.c_str(), &St), 0) << Path;
  return St;
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Several files go to standard output one after the other; one that fails is named with its
// reason and the others are still done. The status is the worst of them.
TEST_F(Cli, SeveralFilesOneAfterAnother) {
  WriteFile(FDir + "/a.json", "[1,2]");
  WriteFile(FDir + "/bad.json", "[1");
  WriteFile(FDir + "/u.json", "[\"\xFF\"]");
  WriteFile(FDir + "/b.json", "{b:'x'}");
  const auto P = [&](const char* N) { return FDir + "/" + N; };
  const TRun R = Run({P("a.json"), P("bad.json"), P("u.json"), "-", P("b.json")}, "[3]");
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Out, "[\n1,\n2\n]\n[\n3\n]\n{\n  \"b\":\"x\"\n}\n");
  EXPECT_EQ(R.Err, "brakolin-format: '" + P("bad.json") + "' cannot be formatted:\nНе разобрать ничего\n"
                   "Unexpected end of input. (Line: 1 Col: 2)\n"
                   "brakolin-format: invalid UTF-8 in '" + P("u.json") + "' at byte offset 2\n");
  // A file that cannot be opened is an error of the higher status; the others are still done.
  const TRun Missing = Run({P("missing.json"), P("bad.json"), P("a.json")});
  EXPECT_EQ(Missing.Status, 2);
  EXPECT_EQ(Missing.Out, "[\n1,\n2\n]\n");
  EXPECT_EQ(Missing.Err.rfind("brakolin-format: cannot open '" + P("missing.json") + "': No such file or directory\n", 0), 0u);
}

// What --in-place and --check do with each kind of file, and the status they end with.
TEST_F(Cli, InPlaceAndCheckTable) {
  const std::string Formatted = "[\n1,\n2\n]\n";
  struct TCase {
    const char* Name;
    std::string Bytes;
    int Status;         // of --in-place; --check gives 1 for every file that is not formatted
    std::string After;  // the file after --in-place
    std::string Err;    // what --in-place says, after "brakolin-format: " and the file's name
  };
  const std::vector<TCase> Cases = {
      {"raw", "[1,2]", 0, Formatted, ""},
      {"formatted", Formatted, 0, Formatted, ""},
      {"no final break", "[\n1,\n2\n]", 0, Formatted, ""},
      {"one byte more", Formatted + " ", 0, Formatted, ""},
      {"CR LF", "[\r\n1,\r\n2\r\n]\r\n", 0, Formatted, ""},
      {"byte-order mark", "\xEF\xBB\xBF" + Formatted, 0, Formatted, ""},
      {"text after the value", Formatted + "junk", 0, Formatted, ""},
      {"not JSON", "[1,", 1, "[1,", " cannot be formatted:\nНе разобрать ничего\nUnexpected end of input. (Line: 1 Col: 3)\n"},
      {"not UTF-8", "[1,\"\xC0\xAF\"]", 1, "[1,\"\xC0\xAF\"]", ""},
      {"empty", "", 1, "", " cannot be formatted:\nНе разобрать ничего\nNo JSON value found\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = FDir + "/file.json";
    WriteFile(Path, C.Bytes);
    const TRun Check = Run({"--check", Path});
    const bool IsFormatted = C.Bytes == Formatted;
    EXPECT_EQ(Check.Status, IsFormatted ? 0 : 1);
    EXPECT_EQ(Check.Out, "");
    if (C.Status == 0 && !IsFormatted) {
      EXPECT_EQ(Check.Err, "brakolin-format: '" + Path + "' is not formatted\n");
    }
    EXPECT_EQ(ReadFile(Path), C.Bytes) << "--check writes nothing";

    const struct stat Before = StatOf(Path);
    const TRun R = Run({"-i", Path});
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(ReadFile(Path), C.After);
    if (!C.Err.empty()) {
      EXPECT_EQ(R.Err, "brakolin-format: '" + Path + "'" + C.Err);
    }
    if (C.Name == std::string("not UTF-8")) {
      EXPECT_EQ(R.Err, "brakolin-format: invalid UTF-8 in '" + Path + "' at byte offset 4\n");
    }
    const struct stat After = StatOf(Path);
    // A file left as it was keeps its inode and times; a rewritten one is a new inode.
    const bool Untouched = C.Status != 0 || IsFormatted;
    EXPECT_EQ(After.st_ino == Before.st_ino, Untouched);
    if (Untouched) {
      EXPECT_EQ(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);
    }
    EXPECT_EQ(NamesIn(FDir), (std::vector<std::string>{"err", "file.json", "in", "out"})) << "nothing left beside it";
  }
  // With --crlf the window's CR LF form is the formatted one.
  WriteFile(FDir + "/file.json", "[\r\n1,\r\n2\r\n]\r\n");
  EXPECT_EQ(Run({"--check", "--crlf", FDir + "/file.json"}).Status, 0);
  // Standard input can be checked too, through a pipe or from a file.
  EXPECT_EQ(Run({"--check"}, Formatted, {}, true).Status, 0);
  EXPECT_EQ(Run({"--check"}, "[1,2]").Err, "brakolin-format: standard input is not formatted\n");
}

// Many files: those that fail are named and left alone, the others are rewritten; a hard-linked file
// and a file that is not regular are refused with status 2.
TEST_F(Cli, InPlaceOfManyFiles) {
  const auto P = [&](const std::string& N) { return FDir + "/" + N; };
  WriteFile(P("a.json"), "[1]");
  WriteFile(P("bad.json"), "{");
  WriteFile(P("b.json"), "[2]");
  TRun R = Run({"--in-place", P("a.json"), P("bad.json"), P("b.json")});
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(ReadFile(P("a.json")), "[\n1\n]\n");
  EXPECT_EQ(ReadFile(P("bad.json")), "{");
  EXPECT_EQ(ReadFile(P("b.json")), "[\n2\n]\n");

  WriteFile(P("a.json"), "[1]");
  ASSERT_EQ(link(P("a.json").c_str(), P("hard.json").c_str()), 0);
  R = Run({"-i", P("hard.json"), P(""), "/dev/null", P("b.json")});
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(ReadFile(P("a.json")), "[1]");
  EXPECT_EQ(StatOf(P("a.json")).st_nlink, 2u);
  EXPECT_NE(R.Err.find("'" + P("hard.json") + "' has 2 hard links; it is left as it was"), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find("cannot read '" + P("") + "': Is a directory"), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find("cannot read '/dev/null': it is a device, not a file"), std::string::npos) << R.Err;
}

// The rewritten file keeps its mode, owner and group; a symbolic link stays a link and the file it
// leads to gets the new text.
TEST_F(Cli, InPlaceKeepsModeOwnerAndFollowsLinks) {
  const std::string Dir = FDir + "/sub", Target = Dir + "/target.json", Link = FDir + "/link.json";
  ASSERT_EQ(mkdir(Dir.c_str(), 0755), 0);
  WriteFile(Target, "[1]");
  ASSERT_EQ(chmod(Target.c_str(), 0640), 0);
  const bool Root = geteuid() == 0;
  if (Root) {
    ASSERT_EQ(chown(Target.c_str(), 1234, 5678), 0);
  }
  ASSERT_EQ(symlink("sub/target.json", Link.c_str()), 0);
  const struct stat Before = StatOf(Target);
  const TRun R = Run({"-i", Link});
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(ReadFile(Target), "[\n1\n]\n");
  EXPECT_TRUE(S_ISLNK(StatOf(Link).st_mode));
  const struct stat After = StatOf(Target);
  EXPECT_NE(After.st_ino, Before.st_ino);
  EXPECT_EQ(After.st_mode, Before.st_mode);
  EXPECT_EQ(After.st_uid, Before.st_uid);
  EXPECT_EQ(After.st_gid, Before.st_gid);
  EXPECT_EQ(NamesIn(Dir), std::vector<std::string>{"target.json"});
}

// A file that changes while it is rewritten is not replaced: the change stays, nothing is left
// beside it. The change is made once the new file is being written (an unnamed file that the
// command holds open).
TEST_F(Cli, InPlaceOfAFileThatChangesIsRefused) {
  std::string Doc = "[";
  for (int I = 0; I < 400000; ++I) Doc += "{\"id\":" + std::to_string(I) + ",\"v\":[1.5,true]},";
  Doc += "{}]";
  const std::string Path = FDir + "/file.json";
  WriteFile(Path, Doc);
  const pid_t Pid = fork();
  if (Pid == 0) {
    const int Fe = open((FDir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(Fe, 2);
    execl(BRAKOLIN_FORMAT_EXE, BRAKOLIN_FORMAT_EXE, "-i", Path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Waits for the new file to be open, looking at the command's descriptors, then holds the
  // command still while the file changes so that the change always lands before the rename.
  // A descriptor may close between listing and reading it; only a folder that is gone (the
  // command ended) ends the wait.
  bool Seen = false;
  for (int Try = 0; Try < 200000 && !Seen; ++Try) {
    std::error_code DirEc;
    for (const auto& E : std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", DirEc)) {
      std::error_code LinkEc;
      const std::string To = std::filesystem::read_symlink(E.path(), LinkEc).string();
      if (To.rfind(FDir + "/#", 0) == 0 || To.find(".brakolin-format-") != std::string::npos) Seen = true;
    }
    if (Seen) kill(Pid, SIGSTOP);
    if (DirEc) break;
  }
  std::ofstream(Path, std::ios::app | std::ios::binary) << " ";
  if (Seen) kill(Pid, SIGCONT);
  int WStatus = 0;
  waitpid(Pid, &WStatus, 0);
  ASSERT_TRUE(Seen) << "the command ended before its new file was seen";
  EXPECT_EQ(WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : -1, 2);
  EXPECT_EQ(ReadFile(Path), Doc + " ");
  EXPECT_EQ(ReadFile(FDir + "/err"), "brakolin-format: '" + Path + "' changed while it was being formatted; it was not replaced\n");
  EXPECT_EQ(NamesIn(FDir), (std::vector<std::string>{"err", "file.json"}));
}

// What is not a regular file or a stream is refused before it is read; a FIFO given by name is
// read as a stream.
TEST_F(Cli, DevicesAndFoldersAreRefused) {
  for (const std::string& Path : {std::string("/dev/zero"), std::string("/dev/urandom")}) {
    const TRun R = Run({Path});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err, "brakolin-format: cannot read '" + Path + "': it is a device, not a file\n");
  }
  FInChild = [] { dup2(open("/dev/zero", O_RDONLY), 0); };
  TRun R = Run({});
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(R.Err, "brakolin-format: cannot read standard input: it is a device, not a file\n");
  FInChild = [] { close(0); };
  R = Run({});
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(R.Err, "brakolin-format: cannot read standard input: Bad file descriptor\n");
  FInChild = nullptr;

  const std::string Fifo = FDir + "/fifo";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  const pid_t Writer = fork();
  if (Writer == 0) {
    std::ofstream(Fifo, std::ios::binary) << "[1,2]";
    _exit(0);
  }
  R = Run({Fifo});
  waitpid(Writer, nullptr, 0);
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, "[\n1,\n2\n]\n");
}

// Standard output full, closed, or a pipe whose reader has gone: a clear message or the signal, as
// the help says, and no input after it is read.
TEST_F(Cli, StandardOutputThatCannotBeWritten) {
  std::string Large = "[";
  for (int I = 0; I < 200000; ++I) Large += std::to_string(I) + ",";
  Large += "0]";
  WriteFile(FDir + "/file.json", Large);
  const std::vector<std::tuple<const char*, std::function<void()>, std::string>> Cases = {
      {"full", [] { dup2(open("/dev/full", O_WRONLY), 1); }, "No space left on device"},
      {"closed", [] { close(1); }, "Bad file descriptor"},
      {"read-only", [] { dup2(open("/dev/null", O_RDONLY), 1); }, "Bad file descriptor"},
  };
  for (const auto& [Name, Setup, Reason] : Cases) {
    SCOPED_TRACE(Name);
    FInChild = Setup;
    const TRun R = Run({FDir + "/file.json", FDir + "/missing.json"});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err, "brakolin-format: cannot write to standard output: " + Reason + "\n") << "stops at once";
  }
  // A pipe whose reader has gone: SIGPIPE ends the command, or with it ignored, status 2.
  for (const bool Ignored : {false, true}) {
    FInChild = [Ignored] {
      int Pipe[2];
      if (pipe(Pipe) != 0) _exit(126);
      dup2(Pipe[1], 1);
      close(Pipe[0]);
      if (Ignored) signal(SIGPIPE, SIG_IGN);
    };
    const TRun R = Run({FDir + "/file.json"});
    EXPECT_EQ(R.Signal, Ignored ? 0 : SIGPIPE);
    EXPECT_EQ(R.Status, Ignored ? 2 : -1);
    EXPECT_EQ(R.Err, Ignored ? "brakolin-format: cannot write to standard output: Broken pipe\n" : "");
  }
}

// Memory that runs out ends the command with a message and status 2, never an abort: a stream is
// kept for its second reading, here past the limit.
TEST_F(Cli, MemoryThatRunsOutIsReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
  const std::string Large = "[\"" + std::string(96 << 20, 'x') + "\"]";
  FInChild = [] {
    const struct rlimit Limit{64 << 20, 64 << 20};
    setrlimit(RLIMIT_AS, &Limit);
  };
  const TRun R = Run({}, Large, {}, true);
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err, "brakolin-format: not enough memory to format standard input\n");
}

// A large file under address-space limits from 8 to 40 MB: printed beside its check, checked
// first, or on this thread alone, it is formatted whole or not at all, and never fails where
// checking first and printing after would succeed: records at every limit here; one object of
// 340,000 members, whose check keeps every name, from 26 MB on here (48 MB with the check's
// earlier tables), so 32 MB leaves a margin.
TEST_F(Cli, LargeFileUnderMemoryLimitsIsFormattedWholeOrNotAtAll) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
  struct TDoc {
    const char* Name;
    std::string Text;
    rlim_t FormatsFrom;
  };
  TDoc Docs[] = {{"records", "[", 0}, {"one object of many members", "{", 32 << 20}};
  for (int I = 0; Docs[0].Text.size() < (33u << 20); ++I)
    Docs[0].Text += "{\"id\":" + std::to_string(I) + ",\"n\":\"\xD0\xB6 record\",\"f\":" + std::to_string(I) + ".5},";
  Docs[0].Text += "0]";
  for (int I = 0; Docs[1].Text.size() < (33u << 20); ++I)
    Docs[1].Text += "\"member-" + std::to_string(I) + "\":{\"id\":" + std::to_string(I) +
                    ",\"name\":\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 data value\",\"at\":\"2020-01-02T03:04:05Z\",\"ok\":true},";
  Docs[1].Text += "\"end\":0}";
  for (const TDoc& Doc : Docs) {
    SCOPED_TRACE(Doc.Name);
    WriteFile(FDir + "/large.json", Doc.Text);
    const std::string Expected = LibraryOutput(Doc.Text);
    for (const rlim_t Mb : {8, 12, 16, 20, 22, 24, 28, 32, 40}) {
      SCOPED_TRACE(std::to_string(Mb) + " MB");
      const rlim_t Limit = Mb << 20;
      FInChild = [Limit] {
        const struct rlimit Max{Limit, Limit};
        setrlimit(RLIMIT_AS, &Max);
      };
      const TRun R = Run({FDir + "/large.json"});
      if (R.Status == 0) {
        EXPECT_EQ(R.Err, "");
        EXPECT_TRUE(R.Out == Expected);
        continue;
      }
      EXPECT_LT(Limit, Doc.FormatsFrom);
      EXPECT_EQ(R.Status, 2);
      EXPECT_EQ(R.Out.size(), 0u);
      EXPECT_EQ(R.Err, "brakolin-format: not enough memory to format '" + FDir + "/large.json'\n");
    }
  }
}

// Threads that cannot be started leave their work to the command's own: a large file, to be
// printed while it is checked and on threads of its own, is still formatted whole. Root's processes are not limited, so the command runs as nobody, from a copy
// anyone may run; its input is a file given as standard input.
TEST_F(Cli, ThreadsThatCannotStartLeaveTheWorkToOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer starts threads of its own";
#endif
  ASSERT_EQ(chmod(FDir.c_str(), 0755), 0);
  FExe = FDir + "/brakolin-format";
  std::filesystem::copy_file(BRAKOLIN_FORMAT_EXE, FExe);
  ASSERT_EQ(chmod(FExe.c_str(), 0755), 0);
  FInChild = [] {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    const struct rlimit None{0, 0};
    setrlimit(RLIMIT_NPROC, &None);
  };
  std::string Doc = "[";
  for (int I = 0; Doc.size() < (33u << 20); ++I) Doc += "{\"id\":" + std::to_string(I) + ",\"s\":\"\xD0\xB6\"},";
  Doc += "0]";
  const TRun R = Run({}, Doc);
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Err, "");
  EXPECT_TRUE(R.Out == LibraryOutput(Doc));
}

// Inputs large enough to be read ahead and written behind on threads of their own, and a file
// large enough to be printed while it is checked: through a file and a pipe, the text of the
// library's one thread.
// The output printed beside the check is dropped where the check finds members that replace
// others, is unsure (an integer too long for it) or fails; only the output of the reading that
// counts is seen.
TEST_F(Cli, LargeInputOnThreadsMatchesTheLibrary) {
  struct TCase {
    const char* Name;
    const char* Extra;  // members added to every record
    const char* Tail;   // the value after the records
  };
  const TCase Cases[] = {
      {"plain", "", "[true,null]"},
      {"members that replace others", ",\"id\":\"x\"", "[true,null]"},
      {"a long integer", "", "[1234567890123456789]"},
      {"a syntax error at the end", "", "[true,nul]"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string In = "{\"tail\":0,\"records\":[";
    for (int I = 0; In.size() < (33u << 20); ++I)
      In += "{\"id\":" + std::to_string(I) + ",\"n\":\"\xD0\xB6 \\u00e9\\n\",\"f\":" + std::to_string(I) +
            ".25" + Case.Extra + ",\"at\":\"2020-01-02T03:04:05Z\"},";
    In += std::string("{}],\"tail\":") + Case.Tail + "}";
    WriteFile(FDir + "/large.json", In);
    const TRun File = Run({FDir + "/large.json"});
    const TRun Piped = Run({}, In);
    if (std::string_view(Case.Tail).find("nul]") != std::string_view::npos) {
      EXPECT_EQ(File.Status, 1);
      EXPECT_EQ(File.Out, "");
      EXPECT_EQ(File.Err.rfind("Не разобрать ничего\n", 0), 0u) << File.Err;
      EXPECT_EQ(File.Err, Piped.Err);
      EXPECT_EQ(Piped.Status, 1);
      continue;
    }
    const std::string Expected = LibraryOutput(In);
    EXPECT_EQ(File.Status, 0);
    EXPECT_EQ(File.Err, "");
    EXPECT_TRUE(File.Out == Expected);
    EXPECT_EQ(Piped.Status, 0);
    EXPECT_TRUE(Piped.Out == Expected);
    EXPECT_GT(Expected.size(), In.size());
  }
}

}  // namespace
