// The wide scanning primitives, each against a plain loop asking the same question.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "json/detail/Scan.h"

namespace {

using TScan = const char* (*)(const char*, const char*) noexcept;

struct TScanCase {
  const char* Name;
  TScan Wide;
  std::function<bool(unsigned char)> GoesOn;  // the question, asked of one byte
  std::string Alphabet;                        // bytes the texts are made of, stops among them
};

const std::vector<TScanCase>& Cases() {
  static const std::vector<TScanCase> List = {
      {"AsciiEnd", brakolin::detail::AsciiEnd, [](unsigned char C) { return C < 0x80; },
       std::string("ab\"\\ \x7f\x80\xff\xc3\x01", 10)},
      {"StringStop", brakolin::detail::StringStop,
       [](unsigned char C) { return C != '"' && C != '\\' && C >= 0x20; },
       std::string("ab \"\\\x1f\x20\x7f\x80\xff\n\r\t\x00", 14)},
      {"BlankEnd", brakolin::detail::BlankEnd,
       [](unsigned char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r'; },
       std::string(" \t\n\r\x0b\x0c" "a\x00\x80", 9)},
      {"DigitEnd", brakolin::detail::DigitEnd, [](unsigned char C) { return C >= '0' && C <= '9'; },
       std::string("0123456789/:a\x80", 14)},
  };
  return List;
}

class ScanTest : public testing::TestWithParam<size_t> {};

// Runs of the bytes that go on, one stop at every place, and random texts, each scanned from every
// start to every end: the vector blocks, their tails and the stops at each lane must all agree.
TEST_P(ScanTest, AgreesWithAPlainLoop) {
  const TScanCase& C = Cases()[GetParam()];
  std::vector<std::string> Texts;
  std::string GoOn, Stop;
  for (const char B : C.Alphabet) (C.GoesOn(static_cast<unsigned char>(B)) ? GoOn : Stop) += B;
  ASSERT_FALSE(GoOn.empty());
  ASSERT_FALSE(Stop.empty());
  for (size_t At = 0; At <= 40; ++At)
    for (const char S : Stop) {
      std::string T(41, GoOn[At % GoOn.size()]);
      T[At < 41 ? At : 40] = S;
      Texts.push_back(T);
    }
  std::mt19937 Rng(7);
  for (int I = 0; I < 200; ++I) {
    std::string T(Rng() % 70, ' ');
    // Mostly bytes that go on, so that runs reach across blocks.
    for (char& B : T) B = Rng() % 8 ? GoOn[Rng() % GoOn.size()] : Stop[Rng() % Stop.size()];
    Texts.push_back(T);
  }
  for (const std::string& T : Texts)
    for (size_t From = 0; From <= T.size(); ++From)
      for (size_t To = From; To <= T.size(); To += 1 + (To > From + 20) * 7) {
        const char* const Begin = T.data() + From;
        const char* const End = T.data() + To;
        const char* Plain = Begin;
        while (Plain < End && C.GoesOn(static_cast<unsigned char>(*Plain))) ++Plain;
        ASSERT_EQ(C.Wide(Begin, End) - T.data(), Plain - T.data()) << C.Name << " from " << From << " to " << To;
      }
}

INSTANTIATE_TEST_SUITE_P(Primitives, ScanTest, testing::Range<size_t>(0, 4),
                         [](const testing::TestParamInfo<size_t>& I) { return Cases()[I.param].Name; });

}  // namespace
