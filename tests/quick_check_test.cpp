// The quick check of JSON bytes against the reader's own check of the decoded text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json/JSONCore.h"
#include "text/Text.h"

namespace {

using brakolin::TQuickCheck;
using brakolin::TReplacedMembers;

// What the reader's check makes of Bytes decoded as the command decodes its input.
struct TReaderVerdict {
  bool ValidUtf8 = false;
  bool Raised = false;
  bool Found = false;
  TReplacedMembers Replaced;
};

TReaderVerdict ReaderCheck(const std::string& Bytes) {
  TReaderVerdict V;
  brakolin::TUtf8Decoder Decoder(true);
  std::u16string Text;
  V.ValidUtf8 = Decoder.Feed(Bytes, Text) && Decoder.Finish();
  try {
    V.Found = brakolin::CheckJSON(Text, V.Replaced);
  } catch (const std::exception&) {
    V.Raised = true;
  }
  return V;
}

// The quick check of Bytes fed in blocks of Block bytes (0: whole); true when it is sure.
bool Quick(const std::string& Bytes, size_t Block, TReplacedMembers& Replaced) {
  TQuickCheck Check;
  bool Going = true;
  for (size_t At = 0; Going && At < Bytes.size(); At += Block ? Block : Bytes.size())
    Going = Check.Feed(std::string_view(Bytes).substr(At, Block ? Block : Bytes.size()));
  return Going && Check.Finish(Replaced);
}

// Sure means the reader finds a value without an error, the bytes are valid UTF-8, and the
// replaced members are the reader's.
void ExpectAgrees(const std::string& Bytes, size_t Block, bool& Sure) {
  TReplacedMembers Replaced;
  Sure = Quick(Bytes, Block, Replaced);
  if (!Sure) return;
  const TReaderVerdict V = ReaderCheck(Bytes);
  EXPECT_TRUE(V.ValidUtf8) << Bytes;
  EXPECT_FALSE(V.Raised) << Bytes;
  EXPECT_TRUE(V.Found) << Bytes;
  EXPECT_EQ(Replaced, V.Replaced) << Bytes;
}

struct TCase {
  const char* Text;
  bool Sure;  // whether the quick check settles it
};

// Plain texts it settles, and the texts it leaves to the reader: errors, the lenient forms, numbers
// that might not convert, roots of other kinds, bad UTF-8.
const TCase Cases[] = {
    {"{}", true},
    {" \t\r\n[ ]\r\n", true},
    {"[1,-2,0,-0,3.25,1e5,1E+5,-1.5e-7,0.5e299,123456789012345678]", true},
    {"{\"a\":1,\"b\":{\"a\":2,\"a\":3},\"a\":[true,false,null],\"c\":\"x\",\"a\":{}}", true},
    {"[{\"k\":1,\"k\":2},{\"k\":3,\"k\":4,\"k\":5}]", true},
    {"{\"\":1,\"\":2}", true},
    {"[\"caf\xc3\xa9 \xe6\x9d\xb1 \xf0\x9f\x98\x80\", \"\\\" \\\\ \\/ \\n \\u00e9 \\uD83D\\uDE00 \\q\"]", true},
    {"[\"tab\there\"]", true},
    {"{\"na\xc3\xafve\":1,\"na\xc3\xafve\":2}", true},
    {"[1] trailing words, even [[[", true},
    {"\xef\xbb\xbf[1]", false},  // the byte-order mark is the source's to drop
    {"", false},
    {"   ", false},
    {"1", false},
    {"\"s\"", false},
    {"[1,]", false},
    {"[,1]", false},
    {"{\"a\":1,}", false},
    {"{a:1}", false},
    {"['s']", false},
    {"[True]", false},
    {"[nul]", false},
    {"[truex]", false},
    {"[true\"x\"]", false},
    {"[01]", false},
    {"[1.]", false},
    {"[.5]", false},
    {"[-]", false},
    {"[1e]", false},
    {"[1e+]", false},
    {"[1.5.5]", false},
    {"[1234567890123456789]", false},
    {"[1e400]", false},
    {"[1e301]", false},
    {"[\"a\nb\"]", false},
    {"[\"a\rb\"]", false},
    {"[\"a\x00 b\"]", false},
    {"[\"\\u12G4\"]", false},
    {"[\"\\\n\"]", false},
    {"{\"a\\\"b\":1}", false},
    {"{\"a\tb\":1}", false},
    {"{\"a\" 1}", false},
    {"[1 2]", false},
    {"[1}", false},
    {"{\"a\":1]", false},
    {"[\x0c" "1]", false},
    {"[\"\xc3\"]", false},
    {"[\"\xed\xa0\x80\"]", false},
    {"[\"\xc0\xaf\"]", false},
    {"[\"\xf4\x90\x80\x80\"]", false},
    {"[\"\xf0\x9f\x98\x80 \xd0\x96 \xe6\x9d\xb1\xf4\x8f\xbf\xbf ok\"]", true},
    {"[\"\xf0\x9f\x98 long enough after\"]", false},
    {"[\"\xe0\x9f\xbf long enough after\"]", false},
    {"[\"\xf0\x8f\xbf\xbf long enough after\"]", false},
    {"[\"\xc2 long enough after\"]", false},
    {"[\"\xbf long enough after\"]", false},
    {"[1]\xff", false},
    {"[1", false},
    {"[\"abc", false},
};

TEST(QuickCheckTest, SettlesPlainTextsAsTheReaderDoesAndLeavesTheRest) {
  for (const TCase& C : Cases) {
    const std::string Bytes(C.Text);
    for (size_t Block : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
      bool Sure = false;
      ExpectAgrees(Bytes, Block, Sure);
      EXPECT_EQ(Sure, C.Sure) << C.Text << " in blocks of " << Block;
    }
  }
}

TEST(QuickCheckTest, NulBytesAfterTheRootAndInsideAString) {
  bool Sure = false;
  ExpectAgrees(std::string("[1]\0\0", 5), 0, Sure);
  EXPECT_TRUE(Sure);
  ExpectAgrees(std::string("[\"a\0\"]", 6), 0, Sure);
  EXPECT_FALSE(Sure);
  ExpectAgrees(std::string("[1,\0 2]", 7), 0, Sure);
  EXPECT_FALSE(Sure);
}

// An object of many members takes the name table: the replaced members are still the reader's.
TEST(QuickCheckTest, ManyMembersWithRepeatedNames) {
  std::string Text = "{";
  for (int I = 0; I < 3000; ++I) Text += (I ? ",\"m" : "\"m") + std::to_string(I * 7919 % 1000) + "\":[" + std::to_string(I) + ",{\"m1\":1,\"m1\":2}]";
  Text += "}";
  for (size_t Block : {size_t{0}, size_t{5}, size_t{4096}}) {
    bool Sure = false;
    ExpectAgrees(Text, Block, Sure);
    EXPECT_TRUE(Sure);
  }
}

// Enough names that the tables grow many times, into large blocks: names from before each growth,
// read again after it, are still found.
TEST(QuickCheckTest, NamesReadBeforeTheTablesGrewAreStillFound) {
  std::string Text = "{";
  constexpr int Count = 200000;
  for (int I = 0; I < Count; ++I) Text += (I ? ",\"" : "\"") + std::string(I % 50, 'x') + "name-" + std::to_string(I) + "\":" + std::to_string(I);
  for (int I : {0, 1, 4095, Count / 2, Count - 1}) Text += ",\"" + std::string(I % 50, 'x') + "name-" + std::to_string(I) + "\":true";
  Text += "}";
  TReplacedMembers Replaced;
  ASSERT_TRUE(Quick(Text, 1 << 16, Replaced));
  EXPECT_EQ(Replaced, (TReplacedMembers{0, 1, 4095, Count / 2, Count - 1}));
  EXPECT_EQ(Replaced, ReaderCheck(Text).Replaced);
}

TEST(QuickCheckTest, DeepNestingIsLeftToTheReader) {
  bool Sure = false;
  ExpectAgrees(std::string(6000, '[') + std::string(6000, ']'), 0, Sure);
  EXPECT_FALSE(Sure);
  ExpectAgrees(std::string(100, '[') + std::string(100, ']'), 0, Sure);
  EXPECT_TRUE(Sure);
}

// Random edits of plain texts: whatever the quick check is sure of, the reader agrees with.
TEST(QuickCheckTest, RandomEditsNeverMakeItSureWhereTheReaderDiffers) {
  const std::string Seeds[] = {
      "{\"id\":12,\"name\":\"caf\xc3\xa9\",\"tags\":[\"a\",\"b\\n\"],\"geo\":[1.5e3,-0.25],\"ok\":true,\"x\":null,"
      "\"id\":13,\"sub\":{\"id\":1,\"id\":2}}",
      "[ {\"a\" : 1 , \"b\" : [ ] } ,\r\n {\"a\":2,\"a\":3} , \"\\u0041\\uD83D\\uDE00\" , false ]",
      "[0,-0,12,-3.25,0.5,1e3,123456789012345678,-98765432109876543,7.0e-2,3.14159265358979,-0.001,42,"
      "99.5,100,0.25,-17,8,9.75,1E2,6,-2.5,0.125,11,12.0,13,14.5,15,16,17,18,19,20,21,22,23,24,25]",
  };
  static const char Units[] = "{}[]:,\"\\ \t\r\n0123456789.eE+-truefalsnlu\xc3\xa9\x80\x00";
  const std::string Alphabet(Units, sizeof Units - 1);  // the NUL written out, not the literal's end
  std::mt19937 Rng(20261214);
  int SureCount = 0;
  for (int Round = 0; Round < 20000; ++Round) {
    std::string T = Seeds[Round % 3];
    for (int Edits = 1 + Rng() % 3; Edits > 0; --Edits) {
      const size_t At = Rng() % (T.size() + 1);
      const char B = Alphabet[Rng() % Alphabet.size()];
      switch (Rng() % 3) {
        case 0: T.insert(At, 1, B); break;
        case 1: if (At < T.size()) T.erase(At, 1); break;
        default: if (At < T.size()) T[At] = B; break;
      }
    }
    bool Sure = false;
    // Whole, where numbers far from the end take the quick road, or in small blocks.
    ExpectAgrees(T, Round % 2 ? 0 : 1 + Rng() % 16, Sure);
    SureCount += Sure;
    if (HasFailure()) break;
  }
  // Edits that keep the text plain (inside strings, digits for digits) leave it sure.
  EXPECT_GT(SureCount, 1000);
}

}  // namespace
