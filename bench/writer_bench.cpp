// Printing speed over a tree of about a million values, the cost of building wide objects, and
// the command's printing of strings that are dates and of strings that are none.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "json/JSONCore.h"
#include "json/detail/Builder.h"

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

// Strings in the four forms of dates the generated documents hold, or strings that are none: words,
// digits, dashed numbers and dates with a blank inside, which the check takes furthest.
std::vector<std::u16string> DateTexts(bool Dates) {
  std::vector<std::u16string> Texts;
  const auto Two = [](int N) { return std::u16string{char16_t(u'0' + N / 10 % 10), char16_t(u'0' + N % 10)}; };
  for (int I = 0; I < 4096; ++I) {
    const std::u16string Day = u"20" + Two(I % 26) + u"-" + Two(1 + I % 12) + u"-" + Two(1 + I % 28);
    const std::u16string Clock = Two(I % 24) + u":" + Two(I % 60) + u":" + Two(I * 7 % 60);
    switch (I % 4) {
      case 0: Texts.push_back(Dates ? Day + u"T" + Clock + u"Z" : u"ipsum dolor"); break;
      case 1: Texts.push_back(Dates ? Day + u"T" + Clock + u"." + Two(I % 100) + u"7Z" : Two(I % 100) + u"345678"); break;
      case 2: Texts.push_back(Dates ? Day : Two(I % 100) + u"-345-" + Two(I % 90)); break;
      default: Texts.push_back(Dates ? Clock : Day + u" " + Clock); break;
    }
  }
  return Texts;
}

// Prints each text as the command does: a date in its printed form, anything else as a string.
void PrintStrings(benchmark::State& State, bool Dates) {
  const std::vector<std::u16string> Texts = DateTexts(Dates);
  size_t Recognised = 0;
  for (auto _ : State) {
    TJSONWriter W(false, false, [](const char16_t* Data, size_t) { benchmark::DoNotOptimize(Data); });
    Recognised = 0;
    for (const std::u16string& T : Texts) {
      if (detail::PrintIfDate(T, W)) ++Recognised;
      else W.AppendQuoted(T);
    }
    W.Flush();
  }
  if (Recognised != (Dates ? Texts.size() : 0)) State.SkipWithError("the texts were not read as meant");
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * Texts.size()));
}

void BM_PrintDateStrings(benchmark::State& State) { PrintStrings(State, true); }
BENCHMARK(BM_PrintDateStrings);

void BM_PrintNonDateStrings(benchmark::State& State) { PrintStrings(State, false); }
BENCHMARK(BM_PrintNonDateStrings);

}  // namespace
}  // namespace brakolin
