// The lexical engine: positions, token errors, end of input, buffers and the Check family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/JSONCore.h"
#include "json/detail/JSONGrammar.h"
#include "json/detail/Lexer.h"
#include "text/Text.h"

namespace brakolin {
namespace {

const TLexemTypes AnyKind{ltSValue, ltIValue, ltDValue, ltNull,  ltCLeft, ltCRight, ltBLeft,  ltBRight,
                          ltBSlash, ltColon,  ltDot,    ltVirgule, ltName, ltTrue,  ltFalse};

std::string U8(std::u16string_view S) { return Utf16ToUtf8(S); }

// The message of the exception E that reading all tokens of Text raises, or "" when none.
template <class E>
std::string ErrorOf(const std::u16string& Text) {
  TLexGenerator G;
  G.Load(Text);
  try {
    while (G.CheckKill(AnyKind) != ltNil) {
    }
  } catch (const E& Ex) {
    return Ex.what();
  }
  return "";
}

struct TPosCase {
  std::u16string Text;
  std::vector<TPosition> Starts;  // Pos of each token in order
};

TEST(LexerTest, TokenStartPositions) {
  const TPosCase Cases[] = {
      {u"[1,2]", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      // The LF counts as column 1 of its line, so a line's first character is column 2.
      {u"[\n2]", {{0, 1}, {2, 2}, {3, 2}}},
      {u"[\r\n2]", {{0, 1}, {2, 2}, {3, 2}}},
      {u"1\n\n  abc", {{0, 1}, {4, 3}}},
      // A text that begins with LF: the LF is never counted, so the next character is column 1.
      {u"\n7", {{1, 1}}},
      {u"  \"ab\" 'c'", {{2, 1}, {7, 1}}},
      // A start taken at column 0 still reads as "not taken": the escape's marker moves it.
      {u"\"\\n\" 1", {{2, 1}, {5, 1}}},
      {u"\"\\u0041\" 1", {{2, 1}, {9, 1}}},
      {u"[\"\\u0041\\t\"\n,\"\\\"\"]", {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {7, 2}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(U8(C.Text));
    TLexGenerator G;
    G.Load(C.Text);
    std::vector<TPosition> Got;
    while (G.Check(AnyKind) != ltNil) {
      Got.push_back(G.Current()->Pos);
      G.KillLexem();
    }
    ASSERT_EQ(Got.size(), C.Starts.size());
    for (size_t I = 0; I < Got.size(); ++I) {
      EXPECT_EQ(Got[I].Col, C.Starts[I].Col) << "token " << I;
      EXPECT_EQ(Got[I].Line, C.Starts[I].Line) << "token " << I;
    }
  }
}

TEST(LexerTest, IllegalCharactersReportTheirOwnPosition) {
  const std::pair<std::u16string, std::string> Cases[] = {
      {u"+1", "Unexpected token ILLEGAL. (Line: 1 Col: 0)"},
      {u"[1,\n\n#", "Unexpected token ILLEGAL. (Line: 3 Col: 2)"},
      {u"[1,\r\n#", "Unexpected token ILLEGAL. (Line: 2 Col: 2)"},
      // A raw LF inside a string is reported at the LF, column 1 of the next line.
      {u"\"ab\ncd\"", "Unexpected token ILLEGAL. (Line: 2 Col: 1)"},
      {u"\"ab\rcd\"", "Unexpected token ILLEGAL. (Line: 1 Col: 3)"},
      {u"\"\\u12G4\"", "Unexpected token ILLEGAL. (Line: 1 Col: 5)"},
      {u"\f", "Unexpected token ILLEGAL. (Line: 1 Col: 0)"},
      {u"/", "Unexpected token ILLEGAL. (Line: 1 Col: 0)"},
  };
  for (const auto& [Text, Msg] : Cases) EXPECT_EQ(ErrorOf<TJSONSyntaxError>(Text), Msg) << U8(Text);
}

TEST(LexerTest, EndOfInputGivesNoTokenAndNoError) {
  const std::u16string Cases[] = {
      u"", u" \t\r\n ", u"\"unclosed", u"'unclosed", u"1e", u"1e+", u"\\", u"\"ab\\", u"\"\\u12", u"\\u",
  };
  for (const auto& Text : Cases) {
    SCOPED_TRACE(U8(Text));
    TLexGenerator G;
    G.Load(Text);
    EXPECT_EQ(G.Check(AnyKind), ltNil);
    EXPECT_EQ(G.Current(), nullptr);
    // Asking again scans again from the end and still finds nothing.
    EXPECT_FALSE(G.Check(ltSValue));
    EXPECT_EQ(G.CheckKill(AnyKind), ltNil);
  }
}

TEST(LexerTest, NulInsideTheTextEndsTheInput) {
  const std::u16string Text(u"[1\0 2]", 6);
  TLexGenerator G;
  G.Load(Text);
  EXPECT_TRUE(G.CheckKill(ltCLeft));
  ASSERT_EQ(G.Check(AnyKind), ltIValue);
  EXPECT_EQ(G.Current()->Int, 1);
  G.KillLexem();
  EXPECT_EQ(G.Check(AnyKind), ltNil);
  EXPECT_EQ(G.CurrPos().Col, 2);
}

TEST(LexerTest, CheckPeeksAndCheckKillConsumes) {
  const std::u16string Text = u"[true , x";
  TLexGenerator G;
  G.Load(Text);
  // Not in the set: ltNil, the token stays pending and is not scanned again.
  EXPECT_EQ(G.Check(TLexemTypes{ltBLeft, ltSValue}), ltNil);
  const TPosition After = G.CurrPos();
  ASSERT_NE(G.Current(), nullptr);
  EXPECT_EQ(G.Current()->LType, ltCLeft);
  EXPECT_FALSE(G.CheckKill(ltCRight));
  EXPECT_EQ(G.CheckKill(TLexemTypes{ltCRight}), ltNil);
  EXPECT_TRUE(G.Check(ltCLeft));
  EXPECT_EQ(G.CurrPos().Col, After.Col);
  EXPECT_EQ(G.CheckKill(TLexemTypes{ltCLeft, ltTrue}), ltCLeft);
  EXPECT_EQ(G.Current(), nullptr);  // consumed, and Current never scans

  EXPECT_EQ(G.CheckKill(TLexemTypes{ltTrue, ltFalse}), ltTrue);
  EXPECT_TRUE(G.CheckKill(ltVirgule));
  EXPECT_TRUE(G.Check(ltName));
  G.KillLexem();
  EXPECT_FALSE(G.Check(ltName));
}

TEST(LexerTest, CheckNameTakesStringsWordsAndBooleansWithoutLineBreaks) {
  const std::pair<std::u16string, bool> Cases[] = {
      {u"\"key\"", true}, {u"'key'", true},   {u"key", true},       {u"TRUE", true},
      {u"false", true},   {u"null", false},   {u"12", false},       {u"1.5", false},
      {u"[", false},      {u"\"a\\nb\"", false}, {u"\"a\\rb\"", false}, {u"", false},
  };
  for (const auto& [Text, IsName] : Cases) {
    SCOPED_TRACE(U8(Text));
    TLexGenerator G;
    G.Load(Text);
    std::u16string S = u"untouched";
    EXPECT_EQ(G.CheckName(S), IsName);
    if (IsName) {
      EXPECT_EQ(S, G.Current()->Str);
    } else {
      EXPECT_EQ(S, u"untouched");
    }
    // Never consumes.
    EXPECT_EQ(G.Current() != nullptr, !Text.empty());
  }
}

TEST(LexerTest, LongTokensComeBackWhole) {
  std::u16string Body;
  for (int I = 0; I < 50000; ++I) Body += static_cast<char16_t>(u'a' + I % 26);
  Body[1000] = 0x4E2D;  // non-ASCII inside the run
  const std::u16string Cases[] = {u"\"" + Body + u"\"", Body, u"'" + Body + u"\\n" + Body + u"'"};
  const std::u16string Expected[] = {Body, Body, Body + u"\n" + Body};
  for (size_t I = 0; I < std::size(Cases); ++I) {
    TLexGenerator G;
    G.Load(Cases[I]);
    ASSERT_NE(G.Check(AnyKind), ltNil);
    EXPECT_EQ(G.Current()->Str, Expected[I]);
    EXPECT_EQ(G.CurrPos().Col, static_cast<int64_t>(Cases[I].size()));
  }
}

// A text handed to the tokenizer in pieces of Size units (the last one shorter), each followed by
// a NUL; a piece is overwritten when the next one is fetched (the string keeps its storage), as a
// reading buffer is.
class TPieces : public TJSONTextSource {
 public:
  TPieces(std::u16string_view Text, size_t Size) : FText(Text), FSize(Size) {}
  std::u16string_view NextPiece() override {
    const size_t Len = std::min(FSize, FText.size() - FAt);
    FPiece.assign(FText.substr(FAt, Len));
    FAt += Len;
    return FPiece;
  }

 private:
  std::u16string_view FText;
  size_t FSize, FAt = 0;
  std::u16string FPiece;
};

// Every token of a reading (kind, text, start, value) and the position after it, then the error
// that ended it, if any.
template <class TLoad>
std::vector<std::string> TokensOf(TLoad&& Load) {
  TLexGenerator G;
  Load(G);
  std::vector<std::string> Out;
  try {
    while (G.Check(AnyKind) != ltNil) {
      const TLexeme& L = *G.Current();
      Out.push_back(std::to_string(static_cast<int>(L.LType)) + " " + U8(L.Str) + " @" + std::to_string(L.Pos.Line) +
                    ":" + std::to_string(L.Pos.Col) + " " +
                    (L.LType == ltIValue ? std::to_string(L.Int) : L.LType == ltDValue ? std::to_string(L.Dbl) : "") +
                    " then " + std::to_string(G.CurrPos().Line) + ":" + std::to_string(G.CurrPos().Col));
      G.KillLexem();
    }
  } catch (const Exception& E) {
    Out.push_back(std::string("error ") + E.what());
  }
  return Out;
}

TEST(LexerTest, PiecesReadAsTheWholeText) {
  // Runs, escapes, words, numbers and line breaks, cut by pieces anywhere (in a run, in an escape,
  // between a token and the unit that ends it), and errors found in a later piece.
  const std::u16string Texts[] = {
      u"[\"abcdefghijklmnopqrstuvwxyz0123456789\", 'single \"quoted\"', -12.5e+3, 0.25, 123456789012]",
      u"{\"k\\u00e9y\":\"a\\nb\\\\c\\\"d\\u4E2D\\uD83D\\uDE00e\",  \r\n\t  tRUe:null,\n\n  w\\u0041rd:[1.,-.5,1E5]}",
      u"  \n  \"long string with \u4E2D\u6587 and \u00e9 and more and more and more text\"  \n  ",
      u"[1, 2, 3,\n 4.5\n,\"x\"]  12a",
      u"[\"abc\ndef\"]",
      u"[9223372036854775808]",
      u"[1, \"unclosed and long enough to be cut",
      // Runs of escapes, broken by an escaped backslash before a u, by digits that are not hex,
      // and by a line break.
      u"[\"\\u0041\\u00e9\\u4E2D\\uD83D\\uDE00\\\\u0042\\u0043\\u004\", \"\\u0041\\u0042\\n\\u0043\n\\u0044\"]",
      u"[\"\\u00411\\u0041\\u00zz\"]",
  };
  for (const std::u16string& Text : Texts) {
    SCOPED_TRACE(U8(Text));
    const auto Whole = TokensOf([&](TLexGenerator& G) { G.Load(Text); });
    ASSERT_FALSE(Whole.empty());
    for (size_t Size = 1; Size <= 9; ++Size) {
      TPieces Source(Text, Size);
      EXPECT_EQ(TokensOf([&](TLexGenerator& G) { G.Load(Source); }), Whole) << "pieces of " << Size;
    }
  }
}

TEST(LexBuffTest, GrowsWhenHalfFull) {
  TLexBuff B;
  EXPECT_EQ(B.Capacity(), 32);
  EXPECT_EQ(B.Length(), 0);
  std::vector<std::pair<size_t, size_t>> Growth;  // (length before the append, new capacity)
  for (size_t I = 0; I < 300; ++I) {
    const size_t Before = B.Capacity();
    B.Add(static_cast<char16_t>(u'A' + I % 26));
    if (B.Capacity() != Before) Growth.push_back({I, B.Capacity()});
    ASSERT_EQ(B.Buff()[B.Length()], 0);
  }
  const std::vector<std::pair<size_t, size_t>> Expected = {{16, 64}, {32, 128}, {64, 256}, {128, 512},
                                                            {256, 1024}};
  EXPECT_EQ(Growth, Expected);
  for (size_t I = 0; I < 300; ++I) ASSERT_EQ(B.Buff()[I], u'A' + I % 26);
  B.Clear();
  EXPECT_EQ(B.Length(), 0);
  EXPECT_EQ(B.Capacity(), 1024);  // the storage is kept for the next token
}

TEST(LexBuffTest, RunAppendMatchesSingleAppends) {
  std::u16string Src(5000, u'x');
  for (size_t I = 0; I < Src.size(); ++I) Src[I] = static_cast<char16_t>(u'0' + I % 10);
  for (size_t Start : {0, 1, 15, 16, 17, 31, 40, 100}) {
    for (size_t Count : {1, 2, 15, 16, 17, 33, 100, 1000, 4000}) {
      TLexBuff A, B;
      for (size_t I = 0; I < Start; ++I) {
        A.Add(u'-');
        B.Add(u'-');
      }
      for (size_t I = 0; I < Count; ++I) A.Add(Src[I]);
      B.AddRun(Src.data(), Count);
      ASSERT_EQ(A.Capacity(), B.Capacity()) << Start << "+" << Count;
      ASSERT_EQ(A.AsString(), B.AsString());
      ASSERT_EQ(B.Buff()[B.Length()], 0);
    }
  }
}

// Growth of buffers far larger than a test can fill: the doubling must neither wrap at 32 bits
// (a buffer that grows by 8 units at a time reads a long string in quadratic time) nor run past
// what memory can address.
TEST(LexBuffTest, GrowthOfHugeBuffers) {
  constexpr size_t Max = TLexBuff::MaxCapacity;
  const struct {
    size_t Capacity, Length, Grown;
  } Cases[] = {
      {size_t{1} << 30, size_t{1} << 29, size_t{1} << 31},
      {size_t{1} << 31, size_t{1} << 30, size_t{1} << 32},
      {size_t{3} << 31, size_t{3} << 30, size_t{3} << 32},
      {Max / 2 + 1, Max / 4, Max},      // doubling would pass the limit: the limit
      {Max - 10, Max - 10, Max},        // Length + 8 would pass it too
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Capacity) + " / " + std::to_string(C.Length));
    EXPECT_EQ(TLexBuff::GrownCapacity(C.Capacity, C.Length), C.Grown);
  }
  // A buffer that holds the most it can, less the room for one unit and its NUL, cannot grow.
  EXPECT_THROW(TLexBuff::GrownCapacity(Max, Max - 1), Exception);
  EXPECT_NO_THROW(TLexBuff::GrownCapacity(Max, Max - 2));
}

TEST(LexBuffTest, Conversions) {
  auto Buff = [](std::u16string_view S) {
    auto B = std::make_unique<TLexBuff>();
    for (char16_t C : S) B->Add(C);
    return B;
  };
  EXPECT_EQ(Buff(u"-9223372036854775808")->AsInt64(), INT64_MIN);
  EXPECT_EQ(Buff(u"9223372036854775807")->AsInt64(), INT64_MAX);
  EXPECT_EQ(Buff(u"007")->AsInt64(), 7);
  EXPECT_EQ(Buff(u"12aF")->AsHInt(), 0x12AFu);
  EXPECT_EQ(Buff(u"x1-2")->AsHInt(), 0x12u);  // other characters are skipped
  const std::pair<std::u16string, TLexemType> Types[] = {
      {u"", ltName},      {u"[x", ltCLeft},  {u"}", ltBRight}, {u".", ltDot},
      {u"tRUE", ltTrue},  {u"False", ltFalse}, {u"NULL", ltNull}, {u"nil", ltName},
      {u"\n[", ltName},   {u"truex", ltName},
  };
  for (const auto& [Text, Type] : Types) EXPECT_EQ(Buff(Text)->AsType(), Type) << U8(Text);
}

// A grammar with gaps and a class-127 rule, to check the engine apart from the JSON table.
class TTestGrammar : public TLexGrammar {
 public:
  TTestGrammar() {
    rStart = AddRoute(u"Start");
    rWord = AddRoute(u"Word");
    // The first registration of a class wins: "b" stays with the first trigger.
    rStart->Add(TRouteChars(u"ab") + TRouteChars().Include(127), new TUseRouteTrigger(rWord, {ttBuffer}, ppNil));
    rStart->Add(TRouteChars(u"b!"), new TErrorTrigger(u"bad"));
    rStart->Add(TRouteChars(u" "), new TJumpTrigger(rStart, {}, ppNil));
    rWord->Add(TRouteChars(u"ab") + TRouteChars().Include(127), new TUseRouteTrigger(rWord, {}, ppNil));
    rWord->Add(TRouteChars(std::u16string_view(u" \0", 2)), new TJumpTrigger(rStart, {ttEnd, ttBack}, ppName));
    // "?" and the rest have no trigger anywhere.
  }
  ~TTestGrammar() override {
    delete rStart;
    delete rWord;
  }
  const TRoute* FirstRoute() const override { return rStart; }
  TRoute* rStart;
  TRoute* rWord;
};

TEST(LexerTest, EngineRulesApartFromJson) {
  const TTestGrammar Grammar;
  EXPECT_EQ(Grammar.Routes().size(), 2u);
  EXPECT_EQ(Grammar.Routes()[1]->Name(), u"Word");
  // One trigger object registered for several classes is owned once; the first registration wins.
  EXPECT_EQ(Grammar.rStart->GetIndex(u'a'), Grammar.rStart->GetIndex(u'b'));
  const TTrigger* T = nullptr;
  EXPECT_FALSE(Grammar.rStart->TryGetRoute(u'?', T));
  EXPECT_EQ(T, nullptr);
  // Every code unit from U+007F up is class 127.
  EXPECT_EQ(Grammar.rStart->GetIndex(0x7F), Grammar.rStart->GetIndex(0xFFFF));

  {
    const std::u16string Text = u"ab \u4E2D\u007Fa b";
    TLexGenerator G(&Grammar, false);
    G.Load(Text);
    std::vector<std::u16string> Words;
    while (G.Check(AnyKind) == ltName) {
      Words.push_back(G.Current()->Str);
      G.KillLexem();
    }
    EXPECT_EQ(Words, (std::vector<std::u16string>{u"ab", u"\u4E2D\u007Fa", u"b"}));
  }
  {
    // A gap in the table stops the scan with the fresh lexeme pending (kind ltNull, empty text).
    const std::u16string Text = u"?";
    TLexGenerator G(&Grammar, false);
    G.Load(Text);
    EXPECT_EQ(G.Check(AnyKind), ltNull);
    EXPECT_EQ(G.Current()->Str, u"");
  }
  {
    const std::u16string Text = u"  !";
    TLexGenerator G(&Grammar, false);
    G.Load(Text);
    try {
      G.Check(AnyKind);
      FAIL() << "no error";
    } catch (const TJSONSyntaxError& E) {
      EXPECT_STREQ(E.what(), "bad. (Line: 1 Col: 2)");
    }
  }
  {
    // ExceptBlock turns token errors into the silent abort.
    const std::u16string Text = u"!";
    TLexGenerator G(&Grammar, true);
    G.Load(Text);
    EXPECT_THROW(G.Check(AnyKind), EAbort);
  }
}

TEST(LexerTest, NullGrammarMeansTheSharedJsonGrammar) {
  const std::u16string Text = u"{a:1}";
  TLexGenerator G(nullptr, false);
  G.Load(Text);
  EXPECT_TRUE(G.CheckKill(ltBLeft));
  EXPECT_TRUE(G.CheckKill(ltName));
  EXPECT_EQ(&JSONLexGrammar(), &JSONLexGrammar());
}

}  // namespace
}  // namespace brakolin
