// Fuzzes FormatText on arbitrary text: no crash, a fixed point after one pass, known failures only.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "facade/JSONDoc.h"
#include "json/JSONCore.h"

namespace {

bool EndsWithPosition(const std::u16string& M) {
  // ". (Line: L Col: C)" with decimal L and C.
  const std::u16string Head = u". (Line: ";
  size_t P = M.rfind(Head);
  if (P == std::u16string::npos || M.empty() || M.back() != u')') return false;
  size_t I = P + Head.size();
  auto Digits = [&](size_t& At) {
    size_t Start = At;
    while (At < M.size() && M[At] >= u'0' && M[At] <= u'9') ++At;
    return At > Start;
  };
  if (!Digits(I)) return false;
  const std::u16string Mid = u" Col: ";
  if (M.compare(I, Mid.size(), Mid) != 0) return false;
  I += Mid.size();
  if (!Digits(I)) return false;
  return I + 1 == M.size();
}

bool KnownFailure(const brakolin::Exception& E) {
  const std::u16string& M = E.Message();
  if (M == u"No JSON value found") return true;
  if (dynamic_cast<const brakolin::EConvertError*>(&E)) {
    return M.ends_with(u"' is not a valid integer value") ||
           M.ends_with(u"' is not a valid floating point value");
  }
  if (dynamic_cast<const brakolin::TJSONSyntaxError*>(&E) && EndsWithPosition(M)) {
    return M.starts_with(u"Unexpected token ILLEGAL.") || M.starts_with(u"Unexpected end of input.") ||
           M.starts_with(u"Expected :.") || M.starts_with(u"Nesting too deep.");
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "<+03>-3", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::u16string Input(Size / 2, u'\0');
  std::memcpy(Input.data(), Data, Input.size() * 2);
  std::u16string First;
  try {
    First = brakolin::FormatText(Input);
  } catch (const brakolin::Exception& E) {
    if (!KnownFailure(E)) abort();
    return 0;
  }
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
