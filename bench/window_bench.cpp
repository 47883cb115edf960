// The window under the offscreen platform: Format of a 10 MB document through the editors, and
// the input editor's paste, keystroke (also while a Format runs), ctrl+End and scrolling on
// documents of 1, 10 and 100 MB, one line (minified) and many lines (indented), and on 10 MB on
// one line whose strings are all right-to-left or Indic (one_line:2), drawn through text
// shaping. Each edit is timed with the repaint it causes.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QString>
#include <QCheckBox>
#include <QLineEdit>
#include <QThread>

#include <ctime>
#include <cstdlib>
#include <functional>
#include <map>

#include "app/MainForm.h"
#include "app/SynMemo.h"
#include "bench/Documents.h"
#include "editor/FindBar.h"
#include "editor/TextView.h"
#include "facade/JSONDoc.h"

namespace {

using brakolin::editor::TTextView;

void BM_WindowFormat10MB(benchmark::State& State) {
  const std::string Document = brakolin::bench::Records(10 << 20);
  brakolin::TfrmMain Form;
  Form.SynMemo2->setWholeText(QString::fromUtf8(Document.data(), static_cast<qsizetype>(Document.size())));
  for (auto _ : State) {
    Form.aFormat->trigger();
    Form.finishFormat();
  }
  // The output must be the formatted text, not the two failure lines.
  if (Form.SynMemo1->length() < static_cast<int>(Document.size())) State.SkipWithError("the document did not format");
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Document.size()));
}
BENCHMARK(BM_WindowFormat10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Records on one line whose strings are Hebrew, Arabic, Devanagari and Bengali, of about Size
// bytes in UTF-8.
std::string ScriptRecords(size_t Size) {
  static const char* const Texts[] = {"שלום עולם", "مرحبا بالعالم", "नमस्ते दुनिया", "সবাইকে শুভেচ্ছা", "كتاب جديد", "क्षत्रिय"};
  std::string Out = "[";
  for (size_t I = 0; Out.size() < Size; ++I) {
    if (I) Out += ',';
    Out += "{\"id\":" + std::to_string(I) + ",\"שם\":\"" + Texts[I % 6] + "\",\"نص\":\"" + Texts[(I + 1) % 6] +
           "\",\"पाठ\":[\"" + Texts[(I + 2) % 6] + "\",\"" + Texts[(I + 3) % 6] + "\"]}";
  }
  return Out + "]";
}

// A document of about Megabytes MB: minified records on one line (Shape 1), the same records
// indented (Shape 0: the Format output of half as much), many short lines, or records of
// right-to-left and Indic strings on one line (Shape 2).
const QString& Document(int Megabytes, int Shape) {
  static std::map<std::pair<int, int>, QString> Made;
  QString& D = Made[{Megabytes, Shape}];
  if (D.isEmpty()) {
    const size_t Size = size_t(Megabytes) << 20;
    if (Shape == 2) {
      const std::string S = ScriptRecords(Size);
      D = QString::fromUtf8(S.data(), qsizetype(S.size()));
    } else if (Shape == 1) {
      const std::string S = brakolin::bench::Records(Size);
      D = QString::fromUtf8(S.data(), qsizetype(S.size()));
    } else {
      const std::string S = brakolin::bench::Records(Size / 2);
      D = QString::fromStdU16String(brakolin::FormatText(QString::fromUtf8(S.data(), qsizetype(S.size())).toStdU16String()));
    }
  }
  return D;
}

// A shown view of the window's input size holding the document.
struct TViewFixture {
  TTextView View;
  explicit TViewFixture(const QString& Text) {
    View.resize(871, 200);
    View.show();
    View.setWholeText(Text);
    View.setFocus();
    paint();
  }
  // Paints the view's rows as the screen would get them.
  void paint() {
    QImage Image(View.viewport()->size(), QImage::Format_RGB32);
    View.viewport()->render(&Image);
    benchmark::DoNotOptimize(Image.bits());
  }
  void key(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = {}) {
    QKeyEvent Press(QEvent::KeyPress, Key, Mods, Text);
    QApplication::sendEvent(&View, &Press);
    paint();
  }
};

void Shapes(benchmark::internal::Benchmark* B) {
  for (const int Mb : {1, 10, 100})
    for (const int OneLine : {1, 0}) B->Args({Mb, OneLine});
  B->Args({10, 2});
  B->ArgNames({"MB", "one_line"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_InputPaste(benchmark::State& State) {
  const QString& Text = Document(int(State.range(0)), int(State.range(1)));
  QApplication::clipboard()->setText(Text);
  TViewFixture F{QString()};
  for (auto _ : State) {
    F.View.clearAll();
    F.View.pasteClipboard();
    F.paint();
  }
  if (F.View.length() != Text.size()) State.SkipWithError("the paste is not whole");
  State.SetBytesProcessed(State.iterations() * Text.size() * 2);
}
BENCHMARK(BM_InputPaste)->Apply(Shapes)->Iterations(3);

void BM_InputKeystroke(benchmark::State& State) {
  TViewFixture F(Document(int(State.range(0)), int(State.range(1))));
  F.View.setSelection(F.View.length() / 2, F.View.length() / 2);
  bool Type = true;
  for (auto _ : State) {
    // A character typed, then taken back, in the middle of the document.
    if (Type) {
      F.key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    } else {
      F.key(Qt::Key_Backspace);
    }
    Type = !Type;
  }
}
BENCHMARK(BM_InputKeystroke)->Apply(Shapes);

void BM_InputCtrlEnd(benchmark::State& State) {
  TViewFixture F(Document(int(State.range(0)), int(State.range(1))));
  bool End = true;
  for (auto _ : State) {
    F.key(End ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
    End = !End;
  }
}
BENCHMARK(BM_InputCtrlEnd)->Apply(Shapes);

void BM_InputScroll(benchmark::State& State) {
  TViewFixture F(Document(int(State.range(0)), int(State.range(1))));
  QScrollBar* Bar = F.View.verticalScrollBar();
  uint32_t Seed = 1;
  for (auto _ : State) {
    // A jump to anywhere, as a drag of the scroll bar's handle gives.
    Seed = Seed * 1103515245 + 12345;
    Bar->setValue(int(Seed % uint32_t(Bar->maximum() + 1)));
    F.paint();
  }
}
BENCHMARK(BM_InputScroll)->Apply(Shapes);

// The input editor (with its marks of changed lines) on 100 MB of 699,051 lines that each wrap
// to two rows: a character typed near the start and taken back, each with its repaint. Every
// later line keeps a record of its rows, and none of them may be visited per key.
void BM_InputKeystrokeManyWrappedLines(benchmark::State& State) {
  static const QString Text = [] {
    QString Line = QStringLiteral("{\"id\": 1, \"text\": \"");
    while (Line.size() < 146) Line += QLatin1Char('w');
    Line += QStringLiteral("\"},\r\n");
    QString T;
    T.reserve(Line.size() * 699051);
    for (int I = 0; I < 699051; ++I) T += Line;
    return T;
  }();
  brakolin::TSynMemo View;
  View.resize(871, 200);
  View.show();
  View.setWholeText(Text);
  if (View.rowCount() < 2 * View.lineCount() - 2) State.SkipWithError("the lines do not wrap");
  View.setSelection(300, 300);
  QImage Image(View.viewport()->size(), QImage::Format_RGB32);
  bool Type = true;
  for (auto _ : State) {
    QKeyEvent Press(QEvent::KeyPress, Type ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                    Type ? QStringLiteral("x") : QString());
    QApplication::sendEvent(&View, &Press);
    View.viewport()->render(&Image);
    Type = !Type;
  }
}
BENCHMARK(BM_InputKeystrokeManyWrappedLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// Enter and Backspace in the middle of a single line of 100 MB (minified JSON), in turn, each
// with its repaint: the line split in two and joined again.
void BM_InputEnterInOneLongLine(benchmark::State& State) {
  brakolin::TSynMemo View;
  View.resize(871, 200);
  View.show();
  View.setWholeText(Document(100, true));
  View.setSelection(View.length() / 2, View.length() / 2);
  QImage Image(View.viewport()->size(), QImage::Format_RGB32);
  // Once before timing: the first edit moves the gap there and keeps the line's hash, once.
  for (const Qt::Key Key : {Qt::Key_Return, Qt::Key_Backspace}) {
    QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(&View, &Press);
  }
  bool Enter = true;
  for (auto _ : State) {
    QKeyEvent Press(QEvent::KeyPress, Enter ? Qt::Key_Return : Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&View, &Press);
    View.viewport()->render(&Image);
    Enter = !Enter;
  }
  if (View.lineCount() > 2) State.SkipWithError("the line was not split and joined");
}
BENCHMARK(BM_InputEnterInOneLongLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Undo of a paste of 52 million units over a small text, with its repaint; the redo between
// two undos is not timed.
void BM_InputUndoOfLargePaste(benchmark::State& State) {
  const QString& Text = Document(100, false);
  const QString Pasted = Text.left(52000000);
  QApplication::clipboard()->setText(Pasted);
  brakolin::TSynMemo View;
  View.resize(871, 200);
  View.show();
  View.setWholeText(QStringLiteral("[1, 2, 3]"));
  View.selectAll();
  View.pasteClipboard();
  QImage Image(View.viewport()->size(), QImage::Format_RGB32);
  for (auto _ : State) {
    View.undoStep();
    View.viewport()->render(&Image);
    State.PauseTiming();
    if (View.length() != 9) State.SkipWithError("the paste was not taken back");
    View.redoStep();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_InputUndoOfLargePaste)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Format of each document through the window, timed until the whole output is in or, with
// FirstScreen, until the first screen of the output is painted as the user sees it (the rest then
// comes in behind, untimed).
void TimeWindowFormat(benchmark::State& State, bool FirstScreen) {
  const QString& Text = Document(int(State.range(0)), int(State.range(1)));
  brakolin::TfrmMain Form;
  Form.resize(871, 700);
  Form.show();
  Form.SynMemo2->setWholeText(Text);
  QImage Image(Form.SynMemo1->viewport()->size(), QImage::Format_RGB32);
  for (auto _ : State) {
    Form.aFormat->trigger();
    if (FirstScreen) {
      while (Form.SynMemo1->length() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
      Form.finishFormat();
    }
    Form.SynMemo1->viewport()->render(&Image);
    benchmark::DoNotOptimize(Image.bits());
    if (FirstScreen) {
      State.PauseTiming();
      Form.finishFormat();
      State.ResumeTiming();
    }
  }
  if (Form.SynMemo1->length() < Text.size()) State.SkipWithError("the document did not format");
  State.SetBytesProcessed(State.iterations() * Text.size() * 2);
}

void BM_WindowFormat(benchmark::State& State) { TimeWindowFormat(State, false); }
BENCHMARK(BM_WindowFormat)->Apply(Shapes)->Iterations(2);

void BM_WindowFormatFirstScreen(benchmark::State& State) { TimeWindowFormat(State, true); }
BENCHMARK(BM_WindowFormatFirstScreen)->Apply(Shapes)->Iterations(3);

// The paste button with a large document on the clipboard, timed until the input is painted: the
// window's own part of a paste (the clipboard here is in the process, no transfer).
// 100 MB on one line and on many, three times each, in wall-clock milliseconds.
void HundredMegabytesThreeTimes(benchmark::internal::Benchmark* B) {
  B->Args({100, 1})->Args({100, 0})->ArgNames({"MB", "one_line"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

void BM_WindowPasteButton(benchmark::State& State) {
  const QString& Text = Document(int(State.range(0)), int(State.range(1)));
  QApplication::clipboard()->setText(Text);
  brakolin::TfrmMain Form;
  Form.resize(871, 700);
  Form.show();
  QImage Image(Form.SynMemo2->viewport()->size(), QImage::Format_RGB32);
  for (auto _ : State) {
    State.PauseTiming();
    Form.SynMemo2->clearAll();
    State.ResumeTiming();
    Form.ToolButton1Click();
    Form.SynMemo2->viewport()->render(&Image);
    benchmark::DoNotOptimize(Image.bits());
  }
  if (Form.SynMemo2->length() < Text.size()) State.SkipWithError("the paste is not whole");
}
BENCHMARK(BM_WindowPasteButton)->Apply(HundredMegabytesThreeTimes);

// A key typed into the middle of the input right after a Format's first screen is shown, while
// the rest of the output is still being made from the input, timed with the input's repaint.
void BM_InputKeystrokeWhileFormatting(benchmark::State& State) {
  const QString& Text = Document(int(State.range(0)), int(State.range(1)));
  brakolin::TfrmMain Form;
  Form.resize(871, 700);
  Form.show();
  Form.SynMemo2->setWholeText(Text);
  QImage Image(Form.SynMemo2->viewport()->size(), QImage::Format_RGB32);
  // A key typed and taken back first: the store's gap moves to the caret once, as it does for
  // any first key there, Format or not.
  Form.SynMemo2->setSelection(Form.SynMemo2->length() / 2, Form.SynMemo2->length() / 2);
  Form.SynMemo2->insertText(QStringLiteral("x"));
  Form.SynMemo2->undoStep();
  int Running = 0;
  for (auto _ : State) {
    State.PauseTiming();
    Form.SynMemo2->setSelection(Form.SynMemo2->length() / 2, Form.SynMemo2->length() / 2);
    Form.aFormat->trigger();
    while (Form.SynMemo1->length() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Running += Form.formatRunning();
    State.ResumeTiming();
    // Through the application, as a real key goes, past the window's event filter.
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(Form.SynMemo2, &Press);
    Form.SynMemo2->viewport()->render(&Image);
    benchmark::DoNotOptimize(Image.bits());
    State.PauseTiming();
    Form.finishFormat();
    Form.SynMemo2->undoStep();
    State.ResumeTiming();
  }
  // The key must have come while the run was going, and the output is that of the text before it.
  if (Running < State.iterations()) State.SkipWithError("the Format ended before the key");
  if (Form.SynMemo1->length() < Text.size()) State.SkipWithError("the document did not format");
}
BENCHMARK(BM_InputKeystrokeWhileFormatting)->Apply(HundredMegabytesThreeTimes);

// ---- Finding one's way in a large document --------------------------------------------------

// The output editor's shape: the indented document of about 100 MB (some five million lines),
// unwrapped; or the same size on one line.
struct TLargeFixture : TViewFixture {
  explicit TLargeFixture(bool OneLine) : TViewFixture(Document(100, OneLine)) {
    View.setWordWrap(false);
    paint();
  }
  // Runs the window's pending steps (count of matches, reading of the nesting) to the end;
  // the longest single step in milliseconds of this thread's processor time (wall time on a
  // shared machine counts the waits for the processor too).
  double settle(const std::function<bool()>& Done) {
    const auto Now = [] {
      timespec T;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
      return double(T.tv_sec) * 1e3 + double(T.tv_nsec) / 1e6;
    };
    double Longest = 0;
    while (!Done()) {
      const double T0 = Now();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      Longest = std::max(Longest, Now() - T0);
    }
    return Longest;
  }
};

void Large(benchmark::internal::Benchmark* B) {
  B->ArgNames({"one_line"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// A keystroke in the find field until its first match is selected and painted; the match lies
// within the next megabyte.
void BM_FindFirstMatch(benchmark::State& State) {
  TLargeFixture F(State.range(0) != 0);
  F.View.setSelection(F.View.length() / 2, F.View.length() / 2);
  F.View.showFindBar(false);
  QLineEdit* Field = F.View.findBar()->findField();
  bool Zip = true;
  for (auto _ : State) {
    F.View.setSelection(F.View.length() / 2, F.View.length() / 2);
    Field->setText(Zip ? QStringLiteral("\"zip\"") : QStringLiteral("\"geo\""));
    F.paint();
    Zip = !Zip;
  }
  if (F.View.currentMatch().first < F.View.length() / 2) State.SkipWithError("no match after the caret");
}
BENCHMARK(BM_FindFirstMatch)->Apply(Large);

// The count of all matches of a frequent word (or a regular expression), run between events:
// the whole count, and the longest time the window was held.
void BM_FindCountAll(benchmark::State& State) {
  TLargeFixture F(false);
  F.View.showFindBar(false);
  const bool Regex = State.range(0) != 0;
  F.View.findBar()->regularExpressionBox()->setChecked(Regex);
  QLineEdit* Field = F.View.findBar()->findField();
  double Longest = 0;
  for (auto _ : State) {
    Field->setText(Regex ? QStringLiteral("orbit|kernel") : QStringLiteral("orbit"));
    Longest = std::max(Longest, F.settle([&F] { return F.View.matchCountDone(); }));
    State.PauseTiming();
    Field->clear();
    State.ResumeTiming();
  }
  Field->setText(Regex ? QStringLiteral("orbit|kernel") : QStringLiteral("orbit"));
  F.settle([&F] { return F.View.matchCountDone(); });
  State.counters["matches"] = double(F.View.matchCount());
  State.counters["longest_step_cpu_ms"] = Longest;
  State.counters["memory_share"] = double(F.View.navigationMemory()) / double(F.View.length() * 2);
}
BENCHMARK(BM_FindCountAll)->ArgNames({"regex"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Next and previous match (F3, shift+F3) with the count complete, each with its paint.
void BM_FindNextPrevious(benchmark::State& State) {
  TLargeFixture F(false);
  F.View.showFindBar(false);
  F.View.findBar()->findField()->setText(QStringLiteral("kernel"));
  F.settle([&F] { return F.View.matchCountDone(); });
  F.View.setFocus();
  uint32_t Seed = 7;
  for (auto _ : State) {
    Seed = Seed * 1103515245 + 12345;
    if (Seed & 1) {
      F.View.findPrevious();
    } else {
      F.View.findNext();
    }
    F.paint();
  }
}
BENCHMARK(BM_FindNextPrevious)->Unit(benchmark::kMillisecond)->UseRealTime();

// shift+F3 from the end to a match only at the start, before any count: steps between events.
void BM_FindPreviousFar(benchmark::State& State) {
  TLargeFixture F(State.range(0) != 0);
  F.View.showFindBar(false);
  for (auto _ : State) {
    State.PauseTiming();
    F.View.findBar()->findField()->setText(QStringLiteral("\"id\":0,"));
    F.settle([&F] { return F.View.currentMatch().first >= 0; });
    F.View.setSelection(F.View.length(), F.View.length());
    State.ResumeTiming();
    F.View.findPrevious();
    F.settle([&F] { return F.View.currentMatch().first >= 0 && F.View.currentMatch().first < 100; });
  }
}
BENCHMARK(BM_FindPreviousFar)->Apply(Large)->Iterations(3);

// Replace all of about 100,000 matches in the input's 100 MB, as one undoable change; the undo
// is left out of the time.
void BM_ReplaceAll(benchmark::State& State) {
  TViewFixture F(Document(100, false));
  F.View.showFindBar(true);
  F.View.findBar()->findField()->setText(QStringLiteral("\"level\""));
  F.View.findBar()->replaceField()->setText(QStringLiteral("\"stage\""));
  const QString Before = F.View.findBar()->result();
  for (auto _ : State) {
    F.View.replaceAll();
    F.paint();
    State.PauseTiming();
    State.counters["replaced"] = F.View.findBar()->result().remove(QStringLiteral(" replaced")).remove(u',').toDouble();
    F.View.undoStep();
    State.ResumeTiming();
  }
  benchmark::DoNotOptimize(Before);
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Go to a line anywhere, with the paint.
void BM_GoToLine(benchmark::State& State) {
  TLargeFixture F(false);
  uint32_t Seed = 3;
  for (auto _ : State) {
    Seed = Seed * 1103515245 + 12345;
    F.View.goToLine(1 + qint64(Seed % uint32_t(F.View.lineCount())), 5);
    F.paint();
  }
  State.counters["lines"] = double(F.View.lineCount());
}
BENCHMARK(BM_GoToLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The path at the caret after a jump anywhere, once the nesting was read ahead between events;
// and the first path at the end of a document just set, before any reading ahead (cold).
void BM_PathAtCaret(benchmark::State& State) {
  TLargeFixture F(State.range(0) != 0);
  // The reading ahead starts a moment after the text is set; it is over once its states stop
  // growing.
  QThread::msleep(400);
  qint64 Held = -1;
  int Still = 0;
  const double Longest = F.settle([&F, &Held, &Still] {
    const qint64 Now = F.View.navigationMemory();
    Still = Now == Held ? Still + 1 : 0;
    Held = Now;
    return Now > 0 && Still > 50;
  });
  uint32_t Seed = 11;
  for (auto _ : State) {
    Seed = Seed * 1103515245 + 12345;
    const qint64 Pos = qint64(Seed % uint32_t(F.View.length()));
    F.View.setSelection(Pos, Pos);
    benchmark::DoNotOptimize(F.View.caretPath());
  }
  State.counters["longest_step_cpu_ms"] = Longest;
  State.counters["memory_share"] = double(F.View.navigationMemory()) / double(F.View.length() * 2);
}
BENCHMARK(BM_PathAtCaret)->Apply(Large);

void BM_PathAtCaretCold(benchmark::State& State) {
  TLargeFixture F(State.range(0) != 0);
  const QString Text = F.View.wholeText();
  for (auto _ : State) {
    State.PauseTiming();
    F.View.setWholeText(Text);
    State.ResumeTiming();
    F.View.setSelection(F.View.length() - 10, F.View.length() - 10);
    benchmark::DoNotOptimize(F.View.caretPath());
  }
}
BENCHMARK(BM_PathAtCaretCold)->Apply(Large)->Iterations(3);

// What the status bar asks on a caret move to the end of a text just set: the path when the
// nesting is read near enough after bounded work, else nothing until it is read between events.
void BM_PathSoonCold(benchmark::State& State) {
  TLargeFixture F(State.range(0) != 0);
  const QString Text = F.View.wholeText();
  int Given = 0;
  for (auto _ : State) {
    State.PauseTiming();
    F.View.setWholeText(Text);
    State.ResumeTiming();
    F.View.setSelection(F.View.length() - 10, F.View.length() - 10);
    Given += F.View.caretPathSoon().has_value();
  }
  State.counters["given_at_once"] = Given;
}
BENCHMARK(BM_PathSoonCold)->Apply(Large)->Iterations(3);

// The output's road: the text handed over in pieces as Format prints it (the time of the
// handing over, which now reads the nesting on the way), then the first path near its end.
void SetFromPieces(TTextView& View, const QString& Text) {
  // As large as the pieces the printer hands over.
  constexpr qsizetype Piece = 1 << 14;
  View.setWholeTextFrom([&Text, Piece](const TTextView::TTextSink& Sink) {
    for (qsizetype At = 0; At < Text.size(); At += Piece) {
      Sink(std::u16string_view(reinterpret_cast<const char16_t*>(Text.utf16()) + At, size_t(std::min(Piece, Text.size() - At))));
    }
  }, Text.size());
}

void BM_SetFromPieces(benchmark::State& State) {
  TLargeFixture F(false);
  const QString Text = F.View.wholeText();
  for (auto _ : State) SetFromPieces(F.View, Text);
}
BENCHMARK(BM_SetFromPieces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PathAfterPieces(benchmark::State& State) {
  TLargeFixture F(false);
  const QString Text = F.View.wholeText();
  for (auto _ : State) {
    State.PauseTiming();
    SetFromPieces(F.View, Text);
    State.ResumeTiming();
    F.View.setSelection(F.View.length() - 10, F.View.length() - 10);
    benchmark::DoNotOptimize(F.View.caretPath());
  }
}
BENCHMARK(BM_PathAfterPieces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Fold all, fold to level 3 and unfold all, each with its paint.
void BM_FoldAllLevelUnfold(benchmark::State& State) {
  TLargeFixture F(false);
  const int Step = int(State.range(0));
  for (auto _ : State) {
    if (Step == 0) F.View.foldAll();
    if (Step == 1) F.View.foldToLevel(3);
    F.paint();
    State.PauseTiming();
    if (Step == 2) F.View.foldToLevel(3);
    State.ResumeTiming();
    if (Step == 2) {
      F.View.unfoldAll();
      F.paint();
    }
    State.PauseTiming();
    State.counters["folds"] = double(F.View.foldCount());
    State.counters["rows"] = double(F.View.rowCount());
    State.counters["memory_share"] = double(F.View.navigationMemory()) / double(F.View.length() * 2);
    F.View.unfoldAll();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_FoldAllLevelUnfold)->ArgNames({"all_level3_unfold"})->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One fold and its unfold of a record in the middle, with thousands of other folds in place.
void BM_FoldOne(benchmark::State& State) {
  TLargeFixture F(false);
  F.View.foldToLevel(4);
  // A block in the middle that is not folded itself, among the thousands of folds of level 4.
  F.View.goToLine(F.View.lineCount() / 2);
  qint64 Line = F.View.caretLine() - 1;
  while (Line > 0 && (!F.View.opensBlock(Line) || F.View.isFolded(Line) || F.View.isLineHidden(Line))) --Line;
  for (auto _ : State) {
    F.View.toggleFold(Line);
    F.paint();
  }
  State.counters["folds"] = double(F.View.foldCount());
}
BENCHMARK(BM_FoldOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolling anywhere and a keystroke with thousands of folds in place.
void BM_FoldedScrollAndKeystroke(benchmark::State& State) {
  TLargeFixture F(false);
  F.View.foldToLevel(5);
  QScrollBar* Bar = F.View.verticalScrollBar();
  uint32_t Seed = 5;
  bool Type = true;
  for (auto _ : State) {
    Seed = Seed * 1103515245 + 12345;
    if (State.range(0) == 0) {
      Bar->setValue(int(Seed % uint32_t(Bar->maximum() + 1)));
      F.paint();
    } else {
      if (Type) {
        F.key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
      } else {
        F.key(Qt::Key_Backspace);
      }
      Type = !Type;
    }
  }
  State.counters["folds"] = double(F.View.foldCount());
}
BENCHMARK(BM_FoldedScrollAndKeystroke)->ArgNames({"keystroke"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
