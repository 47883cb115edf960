// Tests of the text tools: escape decoding (one-shot and streamed), escape removal, line breaks,
// UTF-8 and UTF-16 transcoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "text/Text.h"

namespace brakolin {
namespace {

struct TCase {
  std::u16string In;
  std::u16string Out;
};

// The decoding rule written the plain way: look at each backslash and count the ones before it.
std::u16string ReferenceDecode(const std::u16string& S) {
  auto IsHex = [](char16_t C) {
    return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
  };
  std::u16string R;
  size_t I = 0;
  while (I < S.size()) {
    size_t Run = 0;
    while (Run < I && S[I - 1 - Run] == u'\\') ++Run;
    if (S[I] == u'\\' && Run % 2 == 0 && I + 6 <= S.size() && S[I + 1] == u'u' &&
        IsHex(S[I + 2]) && IsHex(S[I + 3]) && IsHex(S[I + 4]) && IsHex(S[I + 5])) {
      R.push_back(static_cast<char16_t>(std::stoi(std::string(S.begin() + I + 2, S.begin() + I + 6), nullptr, 16)));
      I += 6;
    } else {
      R.push_back(S[I++]);
    }
  }
  return R;
}

// The decoder fed in three pieces cut at A and B.
std::u16string DecodeInPieces(const std::u16string& S, size_t A, size_t B) {
  std::u16string Out;
  TUnicodeEscapeDecoder D;
  D.Feed(std::u16string_view(S).substr(0, A), Out);
  D.Feed(std::u16string_view(S).substr(A, B - A), Out);
  D.Feed(std::u16string_view(S).substr(B), Out);
  D.Finish(Out);
  return Out;
}

const std::vector<TCase> kDecodeCases = {
    {u"", u""},
    {u"no escapes at all, only text", u"no escapes at all, only text"},
    {u"\\u0041", u"A"},
    {u"x\\u00e9y\\u00E9", u"x\u00e9y\u00e9"},
    {u"\\u0430\\u0431", u"\u0430\u0431"},
    {u"\\ud83d\\ude00", u"\xd83d\xde00"},
    {u"[\\ud83d]", u"[\xd83d]"},
    {std::u16string(u"a\\u0000b"), std::u16string(u"a\0b", 3)},
    {u"\\u12345", u"\u12345"},
    {u"\\u0041\\u0042", u"AB"},
    // An escaped backslash before u is no escape, so written paths come back as they were.
    {u"C:\\\\users", u"C:\\\\users"},
    {u"\\\\u0041", u"\\\\u0041"},
    {u"\\\\\\u0041", u"\\\\A"},
    {u"\\\\\\\\u0041", u"\\\\\\\\u0041"},
    {u"\\\\\\\\\\u0041", u"\\\\\\\\A"},
    {u"\\x\\u0041", u"\\xA"},
    // Only four hexadecimal digits make an escape; anything else is copied unchanged.
    {u"\\uZZZZ", u"\\uZZZZ"},
    {u"\\u\"]\r\n", u"\\u\"]\r\n"},
    {u"\\u00g1", u"\\u00g1"},
    {u"\\u:::0", u"\\u:::0"},
    {u"\\U0041", u"\\U0041"},
    {u"\\u004", u"\\u004"},
    {u"\\u", u"\\u"},
    {u"\\", u"\\"},
    // A failed escape does not hide a real one right after it.
    {u"\\u\\u0041", u"\\uA"},
    {u"\\u00\\u0041", u"\\u00A"},
};

TEST(DecodeUnicodeEscapes, Cases) {
  for (const auto& C : kDecodeCases) {
    EXPECT_EQ(DecodeUnicodeEscapes(C.In), C.Out) << std::string(C.In.begin(), C.In.end());
    EXPECT_EQ(ReferenceDecode(C.In), C.Out) << "reference disagrees with the table";
  }
}

TEST(DecodeUnicodeEscapes, StreamingEqualsOneShotForEveryCut) {
  for (const auto& C : kDecodeCases) {
    for (size_t A = 0; A <= C.In.size(); ++A)
      for (size_t B = A; B <= C.In.size(); ++B)
        ASSERT_EQ(DecodeInPieces(C.In, A, B), C.Out)
            << std::string(C.In.begin(), C.In.end()) << " cut at " << A << "," << B;
  }
}

TEST(DecodeUnicodeEscapes, RandomTextsMatchTheRuleAndEveryCut) {
  // A small alphabet makes backslash runs, near-escapes and chunk-border escapes common.
  const std::u16string Alphabet = u"\\\\\\uu0aFgx";
  std::mt19937 Rng(12345);
  for (int N = 0; N < 3000; ++N) {
    std::u16string S(Rng() % 20, u' ');
    for (auto& C : S) C = Alphabet[Rng() % Alphabet.size()];
    const std::u16string Expected = ReferenceDecode(S);
    ASSERT_EQ(DecodeUnicodeEscapes(S), Expected) << std::string(S.begin(), S.end());
    const size_t A = S.empty() ? 0 : Rng() % (S.size() + 1);
    const size_t B = A + (S.size() == A ? 0 : Rng() % (S.size() - A + 1));
    ASSERT_EQ(DecodeInPieces(S, A, B), Expected) << std::string(S.begin(), S.end());
  }
}

TEST(DecodeUnicodeEscapes, OneUnitPiecesOverLongText) {
  std::u16string S;
  for (int I = 0; I < 200; ++I) S += u"\\u0430 \\\\u0041 \\\\\\u00e9-";
  std::u16string Out;
  TUnicodeEscapeDecoder D;
  for (char16_t C : S) D.Feed(std::u16string_view(&C, 1), Out);
  D.Finish(Out);
  EXPECT_EQ(Out, DecodeUnicodeEscapes(S));
  EXPECT_EQ(Out, ReferenceDecode(S));
}

TEST(RemoveEscapes, Cases) {
  const std::vector<TCase> Cases = {
      {u"", u""},
      {u"\"[{\\\"a\\\":1,\\\"b\\\":\\\"x\\\"}]\"", u"[{\"a\":1,\"b\":\"x\"}]"},
      {u"\\\\\\\"", u"\\\""},          // three backslashes and a quote
      {u"\\\\\\\\", u"\\\\"},          // four backslashes become two
      {u"\\\\\"", u"\\\""},            // left to right: the second backslash takes the quote
      {u"{\"a\":\"[x]\"}", u"{\"a\":[x]}"},  // also inside string values
      {u"\"[\"", u"[\""},              // a replacement is not searched again in its pass
      {u"]\"\"", u"]\""},
      {u"\\\\\\\\\\\\", u"\\\\\\"},    // six become three
      // A quoted object loses its enclosing quotes, as an array does; quotes inside stay.
      {u"\"{\\\"a\\\":\\\"x\\\\u0041\\\"}\"", u"{\"a\":\"x\\u0041\"}"},
      {u" \r\n\"{\\\"a\\\":{\\\"b\\\":\\\"}\\\"}}\"\t", u" \r\n{\"a\":{\"b\":\"}\"}}\t"},
      {u"\"{}\"", u"{}"},
      {u"\"{\"", u"\"{\""},      // one quote cannot enclose
      {u"\"{x}", u"\"{x}"},      // nor a quote at one end only
      {u"x\"{}\"", u"x\"{}\""},  // nor quotes inside a longer text
  };
  for (const auto& C : Cases)
    EXPECT_EQ(RemoveEscapes(C.In), C.Out) << std::string(C.In.begin(), C.In.end());
}

TEST(NormalizeLineBreaks, Cases) {
  const std::u16string Long = u"0123456789abcdef0123456789";
  const std::vector<TCase> Cases = {
      {u"", u""},
      {u"a\r\nb", u"a\r\nb"},
      {u"a\nb", u"a\r\nb"},
      {u"a\rb", u"a\r\nb"},
      {u"\r\r\n\n", u"\r\n\r\n\r\n"},
      {u"\n\r", u"\r\n\r\n"},
      {u"x\r", u"x\r\n"},
      {Long + u"\n" + Long + u"\r" + Long, Long + u"\r\n" + Long + u"\r\n" + Long},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(NormalizeLineBreaks(C.In), C.Out) << std::string(C.In.begin(), C.In.end());
}

TEST(Utf8ToUtf16, ValidTextRoundTrips) {
  const std::string Ascii(40, 'q');
  const std::string Mixed = Ascii + "\xC3\xA9\xD0\xB0\xE2\x82\xAC\xF0\x9F\x98\x80" + Ascii +
                            "\xF4\x8F\xBF\xBF\xEF\xBB\xBF";
  TUtf8Error Err;
  const std::u16string U = Utf8ToUtf16(Mixed, &Err);
  EXPECT_FALSE(Err.Failed);
  EXPECT_EQ(U, std::u16string(40, u'q') + u"\u00e9\u0430\u20ac\xd83d\xde00" +
                   std::u16string(40, u'q') + u"\xdbff\xdfff\xfeff");
  EXPECT_EQ(Utf16ToUtf8(U), Mixed);
  // Words of other scripts one space apart, and line breaks among them made CR LF.
  const std::string Words = "\xD0\xB4 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xC3\xA9\r\xD0\xB4\n\xE4\xB8\xAD\r\n\xC3\xA9 ";
  EXPECT_EQ(Utf8ToUtf16(Words), u"\u0434 \u4e2d \xd83d\xde00 \u00e9\r\u0434\n\u4e2d\r\n\u00e9 ");
  TUtf8Decoder CrLf(true);
  std::u16string Lines;
  EXPECT_TRUE(CrLf.Feed(Words, Lines) && CrLf.Finish());
  EXPECT_EQ(Lines, u"\u0434 \u4e2d \xd83d\xde00 \u00e9\r\n\u0434\r\n\u4e2d\r\n\u00e9 ");
}

TEST(Utf8ToUtf16, InvalidInputNamesTheFirstBadByte) {
  struct TBad {
    const char* Name;
    std::string Bytes;
    size_t Offset;
  };
  const std::string Run(20, 'a');  // long enough to leave the ASCII fast path first
  const std::vector<TBad> Cases = {
      {"overlong two-byte", "\xC0\x80", 0},
      {"overlong two-byte C1", "ab\xC1\xBF", 2},
      {"overlong three-byte", "ab\xE0\x80\x80", 2},
      {"overlong four-byte", "\xF0\x80\x80\x80", 0},
      {"encoded surrogate", "x\xED\xA0\x80", 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"lead byte F5", "\xF5\x80\x80\x80", 0},
      {"byte FF", Run + "\xFF", 20},
      {"stray continuation", "abc\x80", 3},
      {"truncated at the end", "x\xE2\x82", 1},
      {"truncated before ASCII", "\xE2\x82x", 0},
      {"truncated four-byte", Run + "\xF0\x9F\x98", 20},
      // Among letters of other scripts and the spaces between them.
      {"overlong after words", "\xD0\xB4 \xE4\xB8\xAD \xE0\x80\x80 x", 7},
      {"surrogate after a space", "\xD0\xB4 \xED\xA0\x80", 3},
      {"stray continuation after a letter", "\xE4\xB8\xAD\x80  ", 3},
      {"lead without continuation", "\xD0\xB4 \xD0 \xD0\xB4", 3},
  };
  for (const auto& C : Cases) {
    TUtf8Error Err;
    const std::u16string U = Utf8ToUtf16(C.Bytes, &Err);
    EXPECT_TRUE(Err.Failed) << C.Name;
    EXPECT_EQ(Err.Offset, C.Offset) << C.Name;
    // What was decoded before the bad byte is returned.
    EXPECT_EQ(U, Utf8ToUtf16(C.Bytes.substr(0, C.Offset))) << C.Name;
  }
}

TEST(Utf16ToUtf8, LoneSurrogatesBecomeReplacementCharacters) {
  const std::vector<std::pair<std::u16string, std::string>> Cases = {
      {u"a\xd83d", "a\xEF\xBF\xBD"},
      {u"\xde00z", "\xEF\xBF\xBD" "z"},
      {u"\xd83d\x0041", "\xEF\xBF\xBD" "A"},
      {u"\xde00\xd83d", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {u"\xd83d\xd83d\xde00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {std::u16string(u"\0\u07ff\u0800\uffff", 4), std::string("\0\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", 9)},
  };
  for (const auto& [In, Out] : Cases) EXPECT_EQ(Utf16ToUtf8(In), Out);
}

// Encodes one code point after another: what the block-wise encoder must agree with.
std::string EncodeByCodePoint(std::u16string_view S) {
  std::string Out;
  for (size_t I = 0; I < S.size(); ++I) {
    uint32_t C = S[I];
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF)
      C = 0x10000 + ((C - 0xD800) << 10) + (S[++I] - 0xDC00);
    else if (C >= 0xD800 && C <= 0xDFFF)
      C = 0xFFFD;
    if (C < 0x80) {
      Out += static_cast<char>(C);
    } else if (C < 0x800) {
      Out += {static_cast<char>(0xC0 | (C >> 6)), static_cast<char>(0x80 | (C & 0x3F))};
    } else if (C < 0x10000) {
      Out += {static_cast<char>(0xE0 | (C >> 12)), static_cast<char>(0x80 | ((C >> 6) & 0x3F)),
              static_cast<char>(0x80 | (C & 0x3F))};
    } else {
      Out += {static_cast<char>(0xF0 | (C >> 18)), static_cast<char>(0x80 | ((C >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((C >> 6) & 0x3F)), static_cast<char>(0x80 | (C & 0x3F))};
    }
  }
  return Out;
}

// ASCII runs with other units sprinkled in at every position of the sixteen-unit blocks.
TEST(Utf16ToUtf8, SprinkledTextMatchesEncodingByCodePoint) {
  const char16_t Others[] = {0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x430, 0x6771, 0xFFFF, 0xD83D, 0xDE00, 0};
  std::mt19937 Rng(7);
  for (int Round = 0; Round < 2000; ++Round) {
    std::u16string S(Rng() % 70, u'a');
    for (char16_t& C : S) {
      const unsigned Pick = Rng() % 24;
      C = Pick < std::size(Others) ? Others[Pick] : static_cast<char16_t>(u' ' + Rng() % 95);
    }
    ASSERT_EQ(Utf16ToUtf8(S), EncodeByCodePoint(S)) << Round;
  }
}

}  // namespace
}  // namespace brakolin
