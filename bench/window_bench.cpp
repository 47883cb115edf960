// The window under the offscreen platform: Format of a 10 MB document through the editors, and
// the input editor's paste, keystroke, ctrl+End and scrolling on documents of 1, 10 and 100 MB,
// one line (minified) and many lines (indented). Each edit is timed with the repaint it causes.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QString>

#include <cstdlib>
#include <map>

#include "app/MainForm.h"
#include "app/SynMemo.h"
#include "bench/Documents.h"
#include "editor/TextView.h"
#include "facade/JSONDoc.h"

namespace {

using brakolin::editor::TTextView;

void BM_WindowFormat10MB(benchmark::State& State) {
  const std::string Document = brakolin::bench::Records(10 << 20);
  brakolin::TfrmMain Form;
  Form.SynMemo2->setWholeText(QString::fromUtf8(Document.data(), static_cast<qsizetype>(Document.size())));
  for (auto _ : State) Form.aFormat->trigger();
  // The output must be the formatted text, not the two failure lines.
  if (Form.SynMemo1->length() < static_cast<int>(Document.size())) State.SkipWithError("the document did not format");
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Document.size()));
}
BENCHMARK(BM_WindowFormat10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A document of about Megabytes MB: minified records on one line, or the same records indented
// (the Format output of half as much), many short lines.
const QString& Document(int Megabytes, bool OneLine) {
  static std::map<std::pair<int, bool>, QString> Made;
  QString& D = Made[{Megabytes, OneLine}];
  if (D.isEmpty()) {
    const size_t Size = size_t(Megabytes) << 20;
    if (OneLine) {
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
  B->ArgNames({"MB", "one_line"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_InputPaste(benchmark::State& State) {
  const QString& Text = Document(int(State.range(0)), State.range(1) != 0);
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
  TViewFixture F(Document(int(State.range(0)), State.range(1) != 0));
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
  TViewFixture F(Document(int(State.range(0)), State.range(1) != 0));
  bool End = true;
  for (auto _ : State) {
    F.key(End ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
    End = !End;
  }
}
BENCHMARK(BM_InputCtrlEnd)->Apply(Shapes);

void BM_InputScroll(benchmark::State& State) {
  TViewFixture F(Document(int(State.range(0)), State.range(1) != 0));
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

// Format of each document through the window, with the first paint of the output.
void BM_WindowFormat(benchmark::State& State) {
  const QString& Text = Document(int(State.range(0)), State.range(1) != 0);
  brakolin::TfrmMain Form;
  Form.resize(871, 700);
  Form.show();
  Form.SynMemo2->setWholeText(Text);
  QImage Image(Form.SynMemo1->viewport()->size(), QImage::Format_RGB32);
  for (auto _ : State) {
    Form.aFormat->trigger();
    Form.SynMemo1->viewport()->render(&Image);
    benchmark::DoNotOptimize(Image.bits());
  }
  if (Form.SynMemo1->length() < Text.size()) State.SkipWithError("the document did not format");
  State.SetBytesProcessed(State.iterations() * Text.size() * 2);
}
BENCHMARK(BM_WindowFormat)->Apply(Shapes)->Iterations(2);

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
