// The formatter: read, print indented with local dates, decode the printed escapes.
#include "facade/JSONDoc.h"
#include "facade/detail/Trim.h"
#include "text/Text.h"

namespace brakolin {

namespace {

// An input that is only "{}" stays an empty object; the array handle would make it an array.
IBase ParseForFormat(const std::u16string& Input) {
  if (detail::TrimControls(Input) == u"{}") return ParseDocObject(Input);
  return ParseDocArray(Input);
}

// Calls Fn with the handle as its own class, object or array.
template <class F>
decltype(auto) WithHandle(const IBase& Doc, F&& Fn) {
  if (IDocObject Obj = Doc->AsObject()) return Fn(*Obj);
  return Fn(*Doc->AsArray());
}

}  // namespace

std::u16string FormatText(const std::u16string& Input) {
  const IBase Doc = ParseForFormat(Input);
  return DecodeUnicodeEscapes(WithHandle(Doc, [](const auto& H) { return H.AsJSON(true, false); }));
}

void FormatTextTo(const std::u16string& Input,
                  const std::function<void(std::u16string_view)>& Out) {
  const IBase Doc = ParseForFormat(Input);
  TUnicodeEscapeDecoder Decoder;
  std::u16string Decoded;
  const TJSONSink Sink = [&](const char16_t* Data, size_t Length) {
    Decoded.clear();
    Decoder.Feed(std::u16string_view(Data, Length), Decoded);
    if (!Decoded.empty()) Out(Decoded);
  };
  WithHandle(Doc, [&](const auto& H) { H.AsJSONTo(true, false, Sink); });
  Decoded.clear();
  Decoder.Finish(Decoded);
  if (!Decoded.empty()) Out(Decoded);
}

}  // namespace brakolin
