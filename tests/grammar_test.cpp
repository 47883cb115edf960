// The JSON grammar: token sequences of the reader's dialect, token errors and number conversions.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "json/JSONCore.h"
#include "json/detail/JSONGrammar.h"
#include "json/detail/Lexer.h"
#include "text/Text.h"

namespace brakolin {
namespace {

// Lists every lexeme kind the tests expect, so that Check accepts whichever token comes next;
// Tokens stops only when Check answers ltNil.
const TLexemTypes AnyKind{ltSValue, ltIValue, ltDValue, ltNull,  ltCLeft, ltCRight, ltBLeft,  ltBRight,
                          ltBSlash, ltColon,  ltDot,    ltVirgule, ltName, ltTrue,  ltFalse};

std::string U8(std::u16string_view S) { return Utf16ToUtf8(S); }

std::u16string Widen(std::string_view S) { return std::u16string(S.begin(), S.end()); }

// One token as text: punctuation as itself, other kinds as a tag, a colon and the value or Str.
std::u16string Render(const TLexeme& L) {
  // Punctuation kinds fall through to the default branch and print their own Str, so a left brace
  // shows as "{" with no tag.
  switch (L.LType) {
    case ltSValue: return u"S:" + L.Str;
    case ltIValue: return u"I:" + Widen(std::to_string(L.Int));
    case ltDValue: {
      char Text[32];
      // With no precision, std::to_chars in fixed format writes the shortest digits that read back
      // exactly, so 1E5 renders as D:100000 and -1.5E+3 as D:-1500.
      const auto Res = std::to_chars(Text, Text + sizeof(Text), L.Dbl, std::chars_format::fixed);
      return u"D:" + Widen(std::string_view(Text, static_cast<size_t>(Res.ptr - Text)));
    }
    case ltNull: return u"null:" + L.Str;
    case ltName: return u"N:" + L.Str;
    case ltTrue: return u"T:" + L.Str;
    case ltFalse: return u"F:" + L.Str;
    default: return L.Str;
  }
}

// Runs the lexer over the whole text: Check reads the next token, Current is rendered, and
// KillLexem drops it so the next Check moves on. Lexer exceptions are not caught here; the error
// tests rely on them reaching the caller.
std::vector<std::u16string> Tokens(const std::u16string& Text) {
  TLexGenerator G;
  G.Load(Text);
  std::vector<std::u16string> Out;
  while (G.Check(AnyKind) != ltNil) {
    Out.push_back(Render(*G.Current()));
    G.KillLexem();
  }
  return Out;
}

// Each token is wrapped in angle brackets so that a split shows in the joined string:
// {"I:1","I:2"} gives <I:1><I:2>, which cannot be mistaken for <I:12>.
std::string Joined(const std::vector<std::u16string>& Tokens) {
  std::string Out;
  for (const auto& T : Tokens) Out.append("<").append(U8(T)).append(">");
  return Out;
}

struct TTokenCase {
  std::u16string Text;
  std::vector<std::u16string> Expected;
};

TEST(GrammarTest, TokenSequences) {
  const TTokenCase Cases[] = {
      {u"[1,2]", {u"[", u"I:1", u",", u"I:2", u"]"}},
      {u"{a:1}", {u"{", u"N:a", u":", u"I:1", u"}"}},
      {u"[1 2]", {u"[", u"I:1", u"I:2", u"]"}},
      {u" \t\r\n{ } ", {u"{", u"}"}},
      // Strings: either quote, the other one plain inside; escapes resolved; raw TAB kept.
      {u"'a\"b'", {u"S:a\"b"}},
      {u"\"a'b\" ''", {u"S:a'b", u"S:"}},
      {u"\"a\\u0041b\"", {u"S:aAb"}},
      {u"\"\\uD83D\\ude00\"", {u"S:\U0001F600"}},
      {u"\"\\\"\\'\\\\\\/\\b\\f\\n\\r\\t\\v\\q\"", {u"S:\"'\\/\b\f\n\r\t\vq"}},
      {u"'it\\'s'", {u"S:it's"}},
      {u"\"a\\\nb\"", {u"S:a\nb"}},  // an escaped raw line break stands for itself
      {u"\"a\tb\u0001\"", {u"S:a\tb\u0001"}},
      // Words: keywords in any case, everything else a name.
      {u"tr\\u0075e", {u"T:true"}},
      {u"TRUE nUlL fAlse nil", {u"T:TRUE", u"null:nUlL", u"F:fAlse", u"N:nil"}},
      {u"NaN Infinity $x_1 a//b c-+#!d", {u"N:NaN", u"N:Infinity", u"N:$x_1", u"N:a//b", u"N:c-+#!d"}},
      {u"a\u0001b:", {u"N:a\u0001b", u":"}},
      {u"\uFEFF{}", {u"N:\uFEFF", u"{", u"}"}},
      {u"\u00E9t\u00E9'x'", {u"N:\u00E9t\u00E9", u"S:x"}},
      // An escape between tokens opens the next token; punctuation is judged by its first character.
      {u"\\n[", {u"N:\n["}},
      {u"\\u005bx", {u"[x"}},
      // Numbers.
      {u"1. -.5 1E5 1.5e-3 -1.5E+3", {u"D:1", u"D:-0.5", u"D:100000", u"D:0.0015", u"D:-1500"}},
      {u"007 -0 -9223372036854775808", {u"I:7", u"I:0", u"I:-9223372036854775808"}},
      {u"1.2.3", {u"D:1.2", u".", u"I:3"}},
      {u".5", {u".", u"I:5"}},
      {u"1'a'", {u"I:1", u"S:a"}},
      {u"12,", {u"I:12", u","}},
      {u"1e-400 -1e-400", {u"D:0", u"D:-0"}},
      {u"[1e2]", {u"[", u"D:100", u"]"}},
      // A sign that arrives through an escape is taken by the conversions.
      {u"\\u002b1.5 \\u002b7", {u"D:1.5", u"I:7"}},
  };
  for (const auto& C : Cases) EXPECT_EQ(Joined(Tokens(C.Text)), Joined(C.Expected)) << U8(C.Text);
}

TEST(GrammarTest, TokenErrors) {
  // Each input is paired with the zero-based column reported for the illegal token. For example,
  // "12a" reports column 2, where the 'a' stands, and "0x1F" reports column 1, at the 'x'.
  const std::pair<std::u16string, int32_t> Cases[] = {
      {u"+1", 0}, {u"12a", 2}, {u"0x1F", 1}, {u"1-2", 1}, {u"1.5a", 3}, {u"1e5x", 3},
      {u"1e+x", 3}, {u"1ex", 2}, {u"[1,/", 3}, {u"\f", 0}, {u"\"\\uZ\"", 3}, {u"'ab\r'", 3},
  };
  for (const auto& [Text, Col] : Cases) {
    SCOPED_TRACE(U8(Text));
    try {
      Tokens(Text);
      ADD_FAILURE() << "no error";
    } catch (const TJSONSyntaxError& E) {
      // what() returns a C string, and EXPECT_EQ compares it to the std::string through
      // operator==, so the texts are compared, not the pointers.
      EXPECT_EQ(E.what(), "Unexpected token ILLEGAL. (Line: 1 Col: " + std::to_string(Col) + ")");
    }
  }
}

TEST(GrammarTest, NumberConversionErrors) {
  const std::pair<std::u16string, std::string> Cases[] = {
      {u"-", "'-' is not a valid integer value"},
      {u"[-]", "'-' is not a valid integer value"},
      {u"9223372036854775808", "'9223372036854775808' is not a valid integer value"},
      {u"-9223372036854775809", "'-9223372036854775809' is not a valid integer value"},
      {u"99999999999999999999999", "'99999999999999999999999' is not a valid integer value"},
      {u"1\\u0041", "'1A' is not a valid integer value"},
      {u"-.", "'-.' is not a valid floating point value"},
      {u"-e5", "'-e5' is not a valid floating point value"},
      {u"1e400", "'1e400' is not a valid floating point value"},
      {u"1.\\u0065", "'1.e' is not a valid floating point value"},
      {u"\\u002b-1.5", "'+-1.5' is not a valid floating point value"},
      {u"\\u002b-1", "'+-1' is not a valid integer value"},
      {u"-1.5e99999999999999", "'-1.5e99999999999999' is not a valid floating point value"},
  };
  for (const auto& [Text, Msg] : Cases) {
    SCOPED_TRACE(U8(Text));
    try {
      Tokens(Text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& E) {
      EXPECT_EQ(E.what(), Msg);
    }
  }
}

TEST(GrammarTest, LongNumbersConvertExactly) {
  // Many digits on both sides of the point still round correctly.
  const std::u16string Text = u"0." + std::u16string(400, u'0') + u"1e401 " + u"1" + std::u16string(300, u'0') +
                              u".0e-300 " + std::u16string(5000, u'0') + u"42";
  EXPECT_EQ(Joined(Tokens(Text)), Joined({u"D:1", u"D:1", u"I:42"}));
}

TEST(GrammarTest, RoutesInOrderCoveringEveryClass) {
  const TJSONGrammar& G = JSONLexGrammar();
  const char16_t* Names[] = {u"First",  u"Name",  u"String", u"String2", u"Int",         u"Double",
                             u"Exp",    u"ExpE",  u"ExpPM",  u"Escape",  u"EscapeRoute", u"EscapeUChar"};
  // The grammar must hold exactly these twelve routes, in this order.
  ASSERT_EQ(G.Routes().size(), std::size(Names));
  for (size_t I = 0; I < std::size(Names); ++I) {
    const TRoute* R = G.Routes()[I];
    EXPECT_EQ(R->Name(), Names[I]);
    int Filled = 0;
    // Counts how many of the 128 ASCII units have a non-null entry in this route's table.
    for (char16_t C = 0; C < 128; ++C) Filled += R->GetIndex(C) != nullptr;
    // The escape machine's start answers only to a backslash; every other route covers all classes.
    EXPECT_EQ(Filled, R == G.rEscape ? 1 : 128) << U8(R->Name());
  }
  // The lexer starts at the First route, and escapes enter through the Escape route; both must be
  // the grammar's named members.
  EXPECT_EQ(G.FirstRoute(), G.rFirst);
  EXPECT_EQ(G.EscapeStartRoute(), G.rEscape);
  EXPECT_TRUE(G.EscapeSupport());
}

}  // namespace
}  // namespace brakolin
