// The printed form of a float found from its text, against converting the text and printing the double.
#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <string>

#include "json/detail/FloatText.h"
#include "json/detail/PrintedFloat.h"

namespace {

std::u16string Widen(const std::string& S) { return std::u16string(S.begin(), S.end()); }

// Whenever the text alone gives a printed form, it is FormatFloat's of the text's double.
int ExpectSameWhenSure(const std::string& Text) {
  char16_t Quick[brakolin::detail::MaxFloatText];
  const size_t N = brakolin::detail::PrintedFloatOfText(Widen(Text), Quick);
  if (N == 0) return 0;
  double Value = 0;
  const char* Begin = Text.data() + (Text[0] == '+');
  const auto Res = std::from_chars(Begin, Text.data() + Text.size(), Value);
  EXPECT_TRUE(Res.ec == std::errc() && Res.ptr == Text.data() + Text.size()) << Text;
  char16_t Printed[brakolin::detail::MaxFloatText];
  const size_t M = brakolin::detail::FormatFloat(Value, Printed);
  EXPECT_EQ(std::u16string(Quick, N), std::u16string(Printed, M)) << Text;
  return 1;
}

TEST(PrintedFloatOfText, Cases) {
  struct TCase {
    const char* Text;
    const char16_t* Printed;  // nullptr: left to the conversion
  };
  const TCase Cases[] = {
      {"1.5", u"1.5"},
      {"-0.25", u"-0.25"},
      {"100.0", u"100"},
      {"5.", u"5"},
      {"-.5", u"-0.5"},
      {"00012.500", u"12.5"},
      {"0.0001234", u"0.0001234"},
      {"0.00001234", nullptr},               // scientific form
      {"123456789012345.5", nullptr},        // 1e15 and above: scientific form
      {"12345678901234.57", u"12345678901234.6"},
      {"12345678901234.56", nullptr},        // a sixteenth digit of 6 is near a half
      {"0.30000000000000004", u"0.3"},
      {"2.0000000000000001", u"2"},
      {"1.23456789012345678", u"1.23456789012346"},
      {"1.2345678901234549", nullptr},       // past the fifteenth digit, too near a half
      {"1.2345678901234551", nullptr},
      {"9.9999999999999999", nullptr},       // rounds up to the next power of ten
      {"0.0", nullptr},
      {"-0.000", nullptr},
      {"1e5", nullptr},
      {"1.5E-3", nullptr},
      {"-", nullptr},
      {"1.2.3", nullptr},
  };
  for (const TCase& C : Cases) {
    char16_t Out[brakolin::detail::MaxFloatText];
    const size_t N = brakolin::detail::PrintedFloatOfText(Widen(C.Text), Out);
    if (!C.Printed) {
      EXPECT_EQ(N, 0u) << C.Text;
    } else {
      EXPECT_EQ(std::u16string(Out, N), std::u16string(C.Printed)) << C.Text;
      ExpectSameWhenSure(C.Text);
    }
  }
}

// Random texts of up to twenty digits on either side of the point, with runs of nines and zeros
// and digits near a half past the fifteenth.
TEST(PrintedFloatOfText, RandomTextsPrintAsTheirDoubles) {
  std::mt19937_64 Rng(20261215);
  int Sure = 0;
  const int Rounds = 400000;
  for (int R = 0; R < Rounds; ++R) {
    std::string T = Rng() % 2 ? "-" : "";
    const auto Digits = [&](int N) {
      std::string D;
      const int Style = static_cast<int>(Rng() % 4);
      for (int I = 0; I < N; ++I)
        D += Style == 0 ? '9' : Style == 1 && I > 14 ? "5000499950019"[Rng() % 13] : static_cast<char>('0' + Rng() % 10);
      return D;
    };
    const int Whole = static_cast<int>(Rng() % 18);
    T += Whole == 0 ? "0" : Digits(Whole);
    T += ".";
    T += Rng() % 3 == 0 ? std::string(Rng() % 6, '0') : "";
    T += Digits(static_cast<int>(1 + Rng() % 20));
    Sure += ExpectSameWhenSure(T);
    if (HasFailure()) break;
  }
  EXPECT_GT(Sure, Rounds / 3);
}

}  // namespace
