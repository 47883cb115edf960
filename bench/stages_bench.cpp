// Speed of each stage of formatting, on the classic files in bench/data and on generated documents.
// Every stage reports bytes of the UTF-8 input document per second, so that the stages of one
// document compare with each other and with the whole-process figures of compare.py.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Documents.h"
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
  if (Name == "records") D->Utf8 = bench::Records(4 << 20);
  else if (Name == "members") D->Utf8 = bench::Members(200000);
  else if (Name == "ints") D->Utf8 = bench::Integers(2000000);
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
