// The window's Format of a 10 MB document, from the action's execute to the output set, under the
// offscreen platform: the editors' text in and out is part of the time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QAction>
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "app/MainForm.h"
#include "app/SynMemo.h"
#include "bench/Documents.h"

namespace {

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
