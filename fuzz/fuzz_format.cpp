// Fuzzes FormatText on arbitrary text: no crash, known failures only, the same result as reading
// the whole tree before printing, and a fixed point after one pass; and the date pattern's two
// searches on the same text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "facade/JSONDoc.h"
#include "json/JSONCore.h"
#include "json/detail/ISO8601.h"

namespace {

// True when M ends with ". (Line: L Col: C)", L a line of Input (counted by its LFs) and C decimal.
bool EndsWithPosition(const std::u16string& M, const std::u16string& Input) {
  const std::u16string Head = u". (Line: ";
  size_t P = M.rfind(Head);
  if (P == std::u16string::npos || M.empty() || M.back() != u')') return false;
  size_t I = P + Head.size();
  auto Digits = [&](size_t& At) {
    size_t Start = At;
    while (At < M.size() && M[At] >= u'0' && M[At] <= u'9') ++At;
    return At > Start;
  };
  const size_t LineStart = I;
  if (!Digits(I) || I - LineStart > 10) return false;
  const uint64_t Line = std::stoull(std::string(M.begin() + LineStart, M.begin() + I));
  const size_t Lines = 1 + std::count(Input.begin(), Input.end(), u'\n');
  if (Line < 1 || Line > Lines) return false;
  const std::u16string Mid = u" Col: ";
  if (M.compare(I, Mid.size(), Mid) != 0) return false;
  I += Mid.size();
  if (!Digits(I)) return false;
  return I + 1 == M.size();
}

bool KnownFailure(const brakolin::Exception& E, const std::u16string& Input) {
  const std::u16string& M = E.Message();
  if (M == u"No JSON value found") return true;
  if (dynamic_cast<const brakolin::EConvertError*>(&E)) {
    return M.ends_with(u"' is not a valid integer value") ||
           M.ends_with(u"' is not a valid floating point value");
  }
  if (dynamic_cast<const brakolin::TJSONSyntaxError*>(&E) && EndsWithPosition(M, Input)) {
    const std::u16string Text = M.substr(0, M.rfind(u". (Line: "));
    return Text == u"Unexpected token ILLEGAL" || Text == u"Unexpected end of input" || Text == u"Expected :" ||
           Text == u"Nesting too deep";
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "<+03>-3", 1);
  return 0;
}

namespace {

// FormatTextTo's text (the whole tree read first, then printed), or its failure's message.
std::u16string FromTree(const std::u16string& Input, bool& Failed) {
  std::u16string Text;
  Failed = false;
  try {
    brakolin::FormatTextTo(Input, [&](std::u16string_view Piece) { Text += Piece; });
  } catch (const brakolin::Exception& E) {
    Failed = true;
    return E.Message();
  }
  return Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::u16string Input(Size / 2, u'\0');
  std::memcpy(Input.data(), Data, Input.size() * 2);
  // The date pattern's first match, found by the direct walk and by the pattern engine: the same.
  if (Input.size() <= 64) {
    brakolin::detail::TDateMatch Walked, Matched;
    if (brakolin::detail::FindDateMatch(Input, Walked) != brakolin::detail::FindDateMatchByPattern(Input, Matched) ||
        Walked.GroupCount() != Matched.GroupCount())
      abort();
    for (int32_t G = 0; G < Walked.GroupCount(); ++G)
      if (Walked.Group(G).data() != Matched.Group(G).data() || Walked.Group(G).size() != Matched.Group(G).size()) abort();
  }
  bool TreeFailed;
  const std::u16string Tree = FromTree(Input, TreeFailed);
  std::u16string First;
  try {
    First = brakolin::FormatText(Input);
  } catch (const brakolin::Exception& E) {
    if (!KnownFailure(E, Input)) abort();
    // Printed while read or read whole first: the same failure.
    if (!TreeFailed || Tree != E.Message()) abort();
    return 0;
  }
  if (TreeFailed || Tree != First) abort();
  if (First.find(u'\0') != std::u16string::npos) return 0;
  // A formatted text formats to itself.
  std::u16string Second;
  try {
    Second = brakolin::FormatText(First);
  } catch (const brakolin::Exception&) {
    abort();
  }
  if (Second != First) abort();
  return 0;
}
