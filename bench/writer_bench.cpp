// Printing speed over a tree of about a million values, and the cost of building wide objects.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "json/JSONCore.h"

namespace brakolin {
namespace {

// Values in one record below, counting containers.
constexpr int ValuesPerRecord = 17;
constexpr int Records = 1000000 / ValuesPerRecord;

IJSONAncestor Record(int I) {
  const IJSONObject R = MakeIntf<TJSONObject>();
  R->AddPair(u"id", MakeIntf<TJSONInteger>(int64_t{1000000} + I));
  R->AddPair(u"name", MakeIntf<TJSONString>(u"user " + std::u16string(1, char16_t(u'a' + I % 26))));
  R->AddPair(u"score", MakeIntf<TJSONFloat>(I * 0.37 + 0.001));
  R->AddPair(u"active", MakeIntf<TJSONBoolean>(I % 3 == 0));
  R->AddPair(u"note", MakeIntf<TJSONNull>());
  R->AddPair(u"description", MakeIntf<TJSONString>(u"Caf\u00e9 \"quoted\" text with a tab\tand a slash /"));
  const IJSONArray Tags = MakeIntf<TJSONArray>();
  for (const char16_t* T : {u"alpha", u"beta", u"gamma"}) Tags->Add(MakeIntf<TJSONString>(T));
  R->AddPair(u"tags", Tags);
  const IJSONObject Address = MakeIntf<TJSONObject>();
  Address->AddPair(u"city", MakeIntf<TJSONString>(u"Oslo"));
  Address->AddPair(u"zip", MakeIntf<TJSONInteger>(int64_t{1234} + I % 100));
  const IJSONArray Geo = MakeIntf<TJSONArray>();
  Geo->Add(MakeIntf<TJSONFloat>(59.9139 + I * 1e-6));
  Geo->Add(MakeIntf<TJSONFloat>(10.7522 - I * 1e-6));
  Address->AddPair(u"geo", Geo);
  R->AddPair(u"address", Address);
  return R;
}

const IJSONAncestor& Tree() {
  static const IJSONAncestor Root = [] {
    const IJSONArray A = MakeIntf<TJSONArray>();
    for (int I = 0; I < Records; ++I) A->Add(Record(I));
    return IJSONAncestor(A);
  }();
  return Root;
}

void Report(benchmark::State& State, size_t CodeUnits) {
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * CodeUnits * sizeof(char16_t)));
  State.counters["values"] = benchmark::Counter(static_cast<double>(State.iterations()) * Records * ValuesPerRecord,
                                                benchmark::Counter::kIsRate);
  State.counters["code_units"] = static_cast<double>(CodeUnits);
}

// Indented printing into one buffer, taken out as a string at the end (the facade's way).
void BM_PrintIndented(benchmark::State& State) {
  const IJSONAncestor& Root = Tree();
  size_t Size = 0;
  for (auto _ : State) {
    TJSONWriter W(true, false);
    Root->AsJSONString(W);
    const std::u16string Text = W.TakeString();
    Size = Text.size();
    benchmark::DoNotOptimize(Text.data());
  }
  Report(State, Size);
}
BENCHMARK(BM_PrintIndented)->Unit(benchmark::kMillisecond);

// Indented printing handed to a sink in chunks.
void BM_PrintIndentedStreaming(benchmark::State& State) {
  const IJSONAncestor& Root = Tree();
  size_t Size = 0;
  for (auto _ : State) {
    Size = 0;
    TJSONWriter W(true, false, [&Size](const char16_t* Data, size_t Length) {
      benchmark::DoNotOptimize(Data);
      Size += Length;
    });
    Root->AsJSONString(W);
    W.Flush();
  }
  Report(State, Size);
}
BENCHMARK(BM_PrintIndentedStreaming)->Unit(benchmark::kMillisecond);

void BM_PrintCompact(benchmark::State& State) {
  const IJSONAncestor& Root = Tree();
  size_t Size = 0;
  for (auto _ : State) {
    TJSONWriter W(false, false);
    Root->AsJSONString(W);
    const std::u16string Text = W.TakeString();
    Size = Text.size();
    benchmark::DoNotOptimize(Text.data());
  }
  Report(State, Size);
}
BENCHMARK(BM_PrintCompact)->Unit(benchmark::kMillisecond);

// One object of N distinct members, built the reader's way and freed: grows linearly with N.
void BM_BuildWideObject(benchmark::State& State) {
  const int64_t N = State.range(0);
  std::vector<std::u16string> Names;
  for (int64_t I = 0; I < N; ++I) {
    const std::string Digits = "member" + std::to_string(I);
    Names.emplace_back(Digits.begin(), Digits.end());
  }
  for (auto _ : State) {
    const IJSONObject O = MakeIntf<TJSONObject>();
    for (int64_t I = 0; I < N; ++I) O->AddPairExact(MakeIntf<TJSONPair>(Names[I], MakeIntf<TJSONInteger>(I)));
    benchmark::DoNotOptimize(O->Count());
  }
  State.SetItemsProcessed(State.iterations() * N);
}
BENCHMARK(BM_BuildWideObject)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brakolin
