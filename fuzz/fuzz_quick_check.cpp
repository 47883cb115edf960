// Fuzzes the quick check of JSON bytes against the reader: whatever it is sure of, fed whole or in
// two pieces, the reader's check of the decoded text accepts with the same replaced members.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/JSONCore.h"
#include "text/Text.h"

namespace {

// True when the quick check is sure of Bytes fed as two pieces cut at Cut.
bool Quick(std::string_view Bytes, size_t Cut, brakolin::TReplacedMembers& Replaced) {
  brakolin::TQuickCheck Check;
  return Check.Feed(Bytes.substr(0, Cut)) && Check.Feed(Bytes.substr(Cut)) && Check.Finish(Replaced);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  brakolin::TReplacedMembers Whole, Cut;
  const bool Sure = Quick(Bytes, Size, Whole);
  // The verdict does not depend on where the bytes are cut.
  if (Quick(Bytes, Size / 2, Cut) != Sure || (Sure && Cut != Whole)) std::abort();
  if (!Sure) return 0;
  brakolin::TUtf8Decoder Decoder(true);
  std::u16string Text;
  if (!Decoder.Feed(Bytes, Text) || !Decoder.Finish()) std::abort();
  brakolin::TReplacedMembers Replaced;
  try {
    if (!brakolin::CheckJSON(Text, Replaced)) std::abort();
  } catch (...) {
    std::abort();
  }
  if (Replaced != Whole) std::abort();
  return 0;
}
