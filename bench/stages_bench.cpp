// Speed of each stage of formatting, on the classic files in bench/data and on generated documents.
// Every stage reports bytes of the UTF-8 input document per second, so that the stages of one
// document compare with each other and with the whole-process figures of compare.py.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "facade/JSONDoc.h"
#include "json/JSONCore.h"
#include "json/detail/Lexer.h"
#include "text/Text.h"

#ifndef BRAKOLIN_BENCH_DATA
#define BRAKOLIN_BENCH_DATA "bench/data"
#endif

namespace brakolin {
namespace {

// ---------------------------------------------------------------------------------------------
// Documents.

const char* const Words[] = {"alpha", "beta", "gamma", "delta", "orbit", "pixel", "vector", "kernel",
                             "Привет", "мир", "Größe", "café", "東京", "😀", "tab\\there", "q\\\"uote"};

// An array of API-like records: nested objects and arrays, text in several scripts, escapes,
// integers, floats and dates.
std::string Records(size_t Size) {
  std::mt19937_64 Rng(20261214);
  auto Pick = [&](size_t N) { return static_cast<size_t>(Rng() % N); };
  auto Text = [&](size_t N) {
    std::string S;
    for (size_t I = 0; I < N; ++I) {
      if (I) S += ' ';
      S += Words[Pick(std::size(Words))];
    }
    return S;
  };
  std::string Out = "[";
  for (size_t I = 0; Out.size() < Size; ++I) {
    char Buf[512];
    std::snprintf(Buf, sizeof Buf,
                  "%s{\"id\":%zu,\"uuid\":\"%08x-%04x\",\"active\":%s,\"balance\":%.6f,\"count\":%lld,"
                  "\"created\":\"20%02zu-%02zu-%02zuT%02zu:%02zu:%02zuZ\",\"day\":\"19%02zu-0%zu-1%zu\",",
                  I ? "," : "", I, static_cast<unsigned>(Rng()), static_cast<unsigned>(Rng() & 0xFFFF),
                  Pick(2) ? "true" : "false", static_cast<double>(Pick(100000000)) / 7.0,
                  static_cast<long long>(Pick(2000000)) - 1000000, Pick(30), 1 + Pick(12), 1 + Pick(28),
                  Pick(24), Pick(60), Pick(60), Pick(100), 1 + Pick(9), Pick(10));
    Out += Buf;
    Out.append("\"name\":\"").append(Text(2)).append("\",\"note\":\"").append(Text(3 + Pick(15)));
    Out += "\",\"tags\":[";
    for (size_t T = 0, N = Pick(6); T < N; ++T) Out.append(T ? ",\"" : "\"").append(Text(1)).append("\"");
    Out += "],\"scores\":[";
    for (size_t S = 0, N = 1 + Pick(8); S < N; ++S)
      Out.append(S ? "," : "").append(std::to_string(static_cast<double>(Pick(2000000)) / 1000.0 - 1000.0));
    std::snprintf(Buf, sizeof Buf,
                  "],\"owner\":{\"login\":\"user%zu\",\"level\":%zu,\"address\":{\"zip\":\"%05zu\","
                  "\"geo\":[%.6f,%.6f]}},\"matrix\":[[%zu,%zu],[%zu,%zu]],\"extra\":null}",
                  I, Pick(100), Pick(100000), Pick(180000000) / 1e6 - 90, Pick(360000000) / 1e6 - 180, Pick(10),
                  Pick(10), Pick(10), Pick(10));
    Out += Buf;
  }
  return Out + "]";
}

// One object of many members.
std::string Members(size_t Count) {
  std::string Out = "{";
  for (size_t I = 0; I < Count; ++I)
    Out.append(I ? ",\"member" : "\"member").append(std::to_string(I)).append("\":").append(std::to_string(I * 7919 % 1000003));
  return Out + "}";
}

// One array of small integers.
std::string Integers(size_t Count) {
  std::string Out = "[";
  for (size_t I = 0; I < Count; ++I) Out.append(I ? "," : "").append(std::to_string(I * 7919 % 100));
  return Out + "]";
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// A document in every form the stages need, made once.
struct TDocument {
  std::string Utf8;
  std::u16string Text;     // the input as UTF-16
  std::u16string Printed;  // printed indented, escapes not yet decoded
  std::u16string Decoded;  // escapes decoded: the formatter's text
};

const TDocument* Document(const std::string& Name) {
  static std::map<std::string, std::unique_ptr<TDocument>> Cache;
  auto& Slot = Cache[Name];
  if (Slot) return Slot.get();
  auto D = std::make_unique<TDocument>();
  if (Name == "records") D->Utf8 = Records(4 << 20);
  else if (Name == "members") D->Utf8 = Members(200000);
  else if (Name == "ints") D->Utf8 = Integers(2000000);
  else D->Utf8 = ReadFile(std::string(BRAKOLIN_BENCH_DATA) + "/" + Name);
  if (D->Utf8.empty()) return nullptr;
  D->Text = Utf8ToUtf16(D->Utf8);
  {
    const IJSONAncestor Root = TJSONObject::ParseJSONValue(D->Text, true);
    if (!Root) return nullptr;
    TJSONWriter W(true, false);
    Root->AsJSONString(W);
    D->Printed = W.TakeString();
  }
  D->Decoded = DecodeUnicodeEscapes(D->Printed);
  Slot = std::move(D);
  return Slot.get();
}

void Done(benchmark::State& State, const TDocument& D) {
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * D.Utf8.size()));
}

// ---------------------------------------------------------------------------------------------
// Stages.

void Utf8In(benchmark::State& State, const TDocument& D) {
  for (auto _ : State) benchmark::DoNotOptimize(Utf8ToUtf16(D.Utf8).data());
}

void Tokenize(benchmark::State& State, const TDocument& D) {
  for (auto _ : State) {
    TLexGenerator G;
    G.Load(D.Text);
    size_t Tokens = 0;
    while (G.Check(TLexemTypes(0xFFFF)) != ltNil) {
      G.KillLexem();
      ++Tokens;
    }
    benchmark::DoNotOptimize(Tokens);
  }
}

// Reading into a tree, tokenizing and date recognition included; the release is not timed.
void Build(benchmark::State& State, const TDocument& D) {
  for (auto _ : State) {
    IJSONAncestor Root = TJSONObject::ParseJSONValue(D.Text, true);
    State.PauseTiming();
    Root = nullptr;
    State.ResumeTiming();
  }
}

void Print(benchmark::State& State, const TDocument& D) {
  const IJSONAncestor Root = TJSONObject::ParseJSONValue(D.Text, true);
  for (auto _ : State) {
    TJSONWriter W(true, false);
    Root->AsJSONString(W);
    benchmark::DoNotOptimize(W.TakeString().data());
  }
}

void Unescape(benchmark::State& State, const TDocument& D) {
  for (auto _ : State) benchmark::DoNotOptimize(DecodeUnicodeEscapes(D.Printed).data());
}

void Utf8Out(benchmark::State& State, const TDocument& D) {
  for (auto _ : State) benchmark::DoNotOptimize(Utf16ToUtf8(D.Decoded).data());
}

void Release(benchmark::State& State, const TDocument& D) {
  for (auto _ : State) {
    State.PauseTiming();
    IJSONAncestor Root = TJSONObject::ParseJSONValue(D.Text, true);
    State.ResumeTiming();
    Root = nullptr;
  }
}

// All of it: UTF-16 text in, the formatter's text out.
void Format(benchmark::State& State, const TDocument& D) {
  for (auto _ : State) benchmark::DoNotOptimize(FormatText(D.Text).data());
}

using TStage = void (*)(benchmark::State&, const TDocument&);

[[maybe_unused]] const bool Registered = [] {
  const std::pair<const char*, TStage> Stages[] = {
      {"Utf8ToUtf16", Utf8In}, {"Tokenize", Tokenize}, {"BuildTree", Build}, {"Print", Print},
      {"DecodeEscapes", Unescape}, {"Utf16ToUtf8", Utf8Out}, {"ReleaseTree", Release}, {"FormatText", Format}};
  const char* const Docs[] = {"twitter.json", "citm_catalog.json", "canada.json", "records", "members", "ints"};
  for (const auto& [StageName, Stage] : Stages)
    for (const char* Doc : Docs) {
      const std::string Name = std::string(StageName) + "/" + Doc;
      benchmark::RegisterBenchmark(Name.c_str(), [Stage, Doc = std::string(Doc)](benchmark::State& State) {
        const TDocument* D = Document(Doc);
        if (!D) {
          State.SkipWithError("document missing or unreadable");
          for (auto _ : State) {
          }
          return;
        }
        Stage(State, *D);
        Done(State, *D);
      })->Unit(benchmark::kMillisecond);
    }
  return true;
}();

}  // namespace
}  // namespace brakolin
