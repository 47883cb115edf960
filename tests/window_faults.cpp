// The window's commands under faults, one run per process: the command runs under a memory limit
// set just before it (as `ulimit -v` would, with the text already built), and the input editor
// is then checked: as it was, or the whole result, with undo and redo giving back exactly the
// texts before and after. scripts/window-faults.sh runs it across commands, sizes and limits.
//
//   window_faults OP UNITS HEADROOM_MB [PATH]
//
// OP: paste (the paste button), ctrlv (paste over everything), escapes (remove escapes), open (a
// file of the text), format, undo (of a large paste, then redo: the spill file's road), path
// (opens PATH, which must be refused). HEADROOM_MB: memory allowed beyond what is in use; 0 for
// no limit. Prints one line of the outcome and exits 0, or 1 when the text came out wrong.
#include <QApplication>
#include <QClipboard>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "app/MainForm.h"
#include "app/SynMemo.h"
#include "text/Text.h"

using namespace brakolin;

namespace {

// A hash of units, the same however the text is cut into pieces.
struct THash {
  quint64 H = 0xcbf29ce484222325ULL;
  qint64 N = 0;
  void add(QStringView S) {
    for (const QChar C : S) H = (H ^ C.unicode()) * 0x100000001b3ULL;
    N += S.size();
  }
  bool operator==(const THash&) const = default;
};

THash HashOf(QStringView S) {
  THash H;
  H.add(S);
  return H;
}

// The editor's text hashed a piece at a time, so that checking asks for little memory.
THash HashOf(const TSynMemo& Editor) {
  THash H;
  for (qint64 From = 0; From < Editor.length(); From += 1 << 20) H.add(Editor.text(From, From + (1 << 20)));
  return H;
}

// JSON of about Units units over many lines, with escapes and text beyond ASCII.
QString Json(qint64 Units) {
  QString Out = QStringLiteral("[\n");
  for (int I = 0; Out.size() < Units; ++I)
    Out += QStringLiteral("{\"id\": %1, \"name\": \"\\u00e9t\\u00e9 %1\", \"tags\": [\"a\", \"b\"]},\n").arg(I);
  Out += QStringLiteral("{}]");
  return Out;
}

QString CrLf(QString S) { return S.replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }

rlimit GOld;

// Allows Headroom MB of address space beyond what the process maps now.
void Limit(long HeadroomMb) {
  getrlimit(RLIMIT_AS, &GOld);
  if (HeadroomMb <= 0) return;
  long Pages = 0;
  if (std::FILE* F = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(F, "%ld", &Pages) != 1) Pages = 0;
    std::fclose(F);
  }
  rlimit R = GOld;
  R.rlim_cur = rlim_t(Pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(HeadroomMb) * (1 << 20);
  setrlimit(RLIMIT_AS, &R);
}

void Unlimit() { setrlimit(RLIMIT_AS, &GOld); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: window_faults OP UNITS HEADROOM_MB [PATH]\n");
    return 2;
  }
  std::signal(SIGXFSZ, SIG_IGN);
  alarm(600);  // a command that hangs is a failure, not a run that never ends
  QApplication App(argc, argv);
  const std::string Op = argv[1];
  const qint64 Units = std::atoll(argv[2]);
  const long Headroom = std::atol(argv[3]);
  TfrmMain Form;
  Form.show();
  auto* In = Form.findChild<TSynMemo*>(QStringLiteral("SynMemo2"));
  auto* Out = Form.findChild<TSynMemo*>(QStringLiteral("SynMemo1"));

  // The input before: a text with a change in its history, so that the history shows as well.
  const QString Initial = Op == "escapes" ? Json(Units).replace(QStringLiteral("\""), QStringLiteral("\\\""))
                                          : Json(Units / 2);
  In->setWholeText(Initial);
  In->selectAll();
  In->insertText(Initial);
  const THash Before = HashOf(*In);
  THash After, Undone = Before;
  std::function<void()> Run;
  QString Path = QStringLiteral("%1/window-faults-%2.json").arg(qEnvironmentVariable("TMPDIR", QStringLiteral("/var/tmp"))).arg(getpid());
  if (Op == "paste" || Op == "ctrlv" || Op == "undo") {
    const QString Clip = Json(Units);
    QApplication::clipboard()->setText(Clip);
    After = HashOf(CrLf(Clip));
    if (Op == "paste") {
      Undone = THash();  // the paste button's change undoes to an empty input
      Run = [&] { Form.ToolButton1Click(); };
    } else {
      In->selectAll();
      Run = [&] { In->pasteClipboard(); };
    }
  } else if (Op == "escapes") {
    After = HashOf(QString::fromStdU16String(RemoveEscapes(In->wholeText16())));
    Run = [&] { Form.ToolButton3Click(); };
  } else if (Op == "open") {
    const QString Text = Json(Units);
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly) || F.write(Text.toUtf8()) < 0) return 2;
    F.close();
    After = HashOf(CrLf(Text));
    Run = [&] { Form.openFile(Path); };
  } else if (Op == "format") {
    Run = [&] {
      Form.aFormatExecute();
      Form.finishFormat();
    };
  } else if (Op == "path" && argc > 4) {
    Path = QString::fromLocal8Bit(argv[4]);
    Run = [&] { Form.openFile(Path); };
  } else {
    std::fprintf(stderr, "window_faults: unknown command %s\n", Op.c_str());
    return 2;
  }

  Limit(Headroom);
  bool Threw = false;
  try {
    Run();
    if (Op == "undo") {
      // Taken back (its text goes to the spill file) and made again.
      In->undoStep();
      In->redoStep();
    }
  } catch (const std::exception&) {
    Threw = true;  // the window's error box would say so
  }
  Unlimit();
  if (Op == "open") QFile::remove(Path);

  const char* Outcome = nullptr;
  bool Ok = true;
  const THash Now = HashOf(*In);
  if (Op == "format" || Op == "path") {
    // The input is never touched; the output holds the whole result or the failure's lines.
    Outcome = Now == Before ? "intact" : nullptr;
    if (Op == "path") Ok = Out->wholeText().startsWith(QStringLiteral("Не прочитать файл\r\ncannot read"));
    else Ok = Out->length() > 0;
  } else if (Now == After) {
    Outcome = "whole";
    // Undo and redo give back exactly the texts before and after.
    In->undoStep();
    Ok = HashOf(*In) == Undone;
    In->redoStep();
    Ok = Ok && HashOf(*In) == After;
  } else if (Now == Before) {
    Outcome = "intact";
    if (In->isUndoAvailable()) {
      In->undoStep();
      In->redoStep();
      Ok = HashOf(*In) == Before;
    }
  }
  std::printf("%s %lld units, %ld MB free: %s%s%s\n", Op.c_str(), Units, Headroom, Outcome ? Outcome : "CHANGED",
              Threw ? ", refused for memory" : "", Ok ? "" : ", HISTORY OR OUTPUT WRONG");
  return Outcome && Ok ? 0 : 1;
}
