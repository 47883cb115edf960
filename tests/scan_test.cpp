// The wide scanning primitives, each against a plain loop asking the same question: the baseline's
// and, where the processor has AVX2, the wider forms of the unit scans, each on its own.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "json/detail/Scan.h"

namespace {

using TScan = const char* (*)(const char*, const char*) noexcept;

namespace detail = brakolin::detail;

// The sets of scans to hold to the plain loops: the baseline's, and the widest this processor has.
enum TWidth { wdBaseline, wdAvx2 };

bool Have(TWidth Width) {
#if BRAKOLIN_AVX2_FORMS
  return Width == wdBaseline || detail::HaveAvx2;
#else
  return Width == wdBaseline;
#endif
}

// Calls the scan Name of the set Width (the baseline's where the build has no other).
#if BRAKOLIN_AVX2_FORMS
#define SCAN_OF(Width, Name) ((Width) == wdAvx2 ? detail::avx2::Name : detail::baseline::Name)
#else
#define SCAN_OF(Width, Name) (detail::baseline::Name)
#endif

struct TScanCase {
  const char* Name;
  TScan Wide;
  std::function<bool(unsigned char)> GoesOn;  // the question, asked of one byte
  std::string Alphabet;                        // bytes the texts are made of, stops among them
};

const std::vector<TScanCase>& Cases() {
  static const std::vector<TScanCase> List = {
      {"AsciiEnd", detail::AsciiEnd, [](unsigned char C) { return C < 0x80; },
       std::string("ab\"\\ \x7f\x80\xff\xc3\x01", 10)},
      {"StringStop", detail::StringStop,
       [](unsigned char C) { return C != '"' && C != '\\' && C >= 0x20; },
       std::string("ab \"\\\x1f\x20\x7f\x80\xff\n\r\t\x00", 14)},
      {"BlankEnd", detail::BlankEnd,
       [](unsigned char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r'; },
       std::string(" \t\n\r\x0b\x0c" "a\x00\x80", 9)},
      {"DigitEnd", detail::DigitEnd, [](unsigned char C) { return C >= '0' && C <= '9'; },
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

// ---------------------------------------------------------------------------------------------
// UTF-16 units

using brakolin::detail::TUnitLanes;

// Lanes holding Units (each repeated over its row, rows past them repeating the first).
void Fill(TUnitLanes& Lanes, const std::u16string& Units) {
  for (unsigned I = 0; I < 8; ++I)
    for (char16_t& U : Lanes[I]) U = Units[I < Units.size() ? I : 0];
}

// Random texts of Alphabet, scanned from every start to every end with Wide and with Plain (which
// answers the same question one unit at a time).
template <class TWide, class TPlain>
void ExpectSameEnds(const std::u16string& Alphabet, TWide&& Wide, TPlain&& Plain) {
  std::mt19937 Rng(11);
  for (int I = 0; I < 300; ++I) {
    std::u16string T(Rng() % 90, u' ');
    // Long runs of the alphabet's first half, so that scans cross whole blocks.
    for (char16_t& U : T) U = Alphabet[Rng() % 6 ? Rng() % (Alphabet.size() / 2) : Rng() % Alphabet.size()];
    for (size_t From = 0; From <= T.size(); ++From)
      for (size_t To = From; To <= T.size(); ++To) {
        const char16_t* const B = T.data() + From;
        const char16_t* const E = T.data() + To;
        ASSERT_EQ(Wide(B, E) - T.data(), Plain(B, E) - T.data()) << "from " << From << " to " << To;
      }
  }
}

class ScanUnits : public testing::TestWithParam<TWidth> {
 protected:
  void SetUp() override {
    if (!Have(GetParam())) GTEST_SKIP() << "the processor lacks these instructions";
  }
};

TEST_P(ScanUnits, FirstStopOfOneToEightStops) {
  const std::u16string AllStops = u"\"\\\n\r\0'\x01\x1f";
  for (const bool High : {false, true}) {
    const auto Check = [&]<unsigned N>(std::integral_constant<unsigned, N>) {
      TUnitLanes Lanes;
      Fill(Lanes, AllStops.substr(0, N));
      const std::u16string Alphabet = std::u16string(u"ab \x7e\x7f\u00e9\u4e2d\xd83d") + AllStops;
      ExpectSameEnds(
          Alphabet, [&](const char16_t* B, const char16_t* E) { return SCAN_OF(GetParam(), FirstStop<N>)(B, E, Lanes, High); },
          [&](const char16_t* B, const char16_t* E) {
            for (; B < E; ++B)
              if ((*B >= 127 && !High) || (*B < 127 && AllStops.substr(0, N).find(*B) != std::u16string::npos)) break;
            return B;
          });
    };
    Check(std::integral_constant<unsigned, 1>{});
    Check(std::integral_constant<unsigned, 3>{});
    Check(std::integral_constant<unsigned, 5>{});
    Check(std::integral_constant<unsigned, 8>{});
  }
}

TEST_P(ScanUnits, FirstOutsideARange) {
  ExpectSameEnds(u"0123456789/:a\u0660\xffff\x30", [&](const char16_t* B, const char16_t* E) {
    return SCAN_OF(GetParam(), FirstOutside)(B, E, u'0', u'9');
  }, [](const char16_t* B, const char16_t* E) {
    while (B < E && *B >= u'0' && *B <= u'9') ++B;
    return B;
  });
}

TEST_P(ScanUnits, FirstNonMemberCountingLineFeeds) {
  for (const std::u16string& Members : {std::u16string(u" \t\n\r"), std::u16string(u" \t"), std::u16string(u" \t\n\rabcd")}) {
    TUnitLanes Lanes;
    Fill(Lanes, Members);
    const auto Count = static_cast<unsigned>(Members.size());
    ExpectSameEnds(Members + u"x\x0b\u2028\x0100\x0a20", [&](const char16_t* B, const char16_t* E) {
      int64_t Feeds = 0, PlainFeeds = 0;
      const char16_t* Last = nullptr;
      const char16_t* PlainLast = nullptr;
      const char16_t* const Q = SCAN_OF(GetParam(), FirstNonMember<true>)(B, E, Lanes, Count, &Feeds, &Last);
      EXPECT_EQ(SCAN_OF(GetParam(), FirstNonMember<false>)(B, E, Lanes, Count, nullptr, nullptr), Q);
      for (const char16_t* P = B; P < Q; ++P)
        if (*P == u'\n') {
          ++PlainFeeds;
          PlainLast = P;
        }
      EXPECT_EQ(Feeds, PlainFeeds);
      EXPECT_EQ(Last, PlainLast);
      return Q;
    }, [&](const char16_t* B, const char16_t* E) {
      while (B < E && Members.find(*B) != std::u16string::npos) ++B;
      return B;
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, ScanUnits, testing::Values(wdBaseline, wdAvx2),
                         [](const testing::TestParamInfo<TWidth>& I) { return I.param == wdAvx2 ? "Avx2" : "Baseline"; });

}  // namespace
