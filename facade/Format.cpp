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

// Prints a text that CheckJSON accepted with Print (a PrintCheckedJSON), handing the formatter's
// text to Out in pieces as it is printed. The text is read as it stands: the array handle's "{}"
// rule never applies, since such a text goes to the object handle.
//
// The formatter decodes the backslash-u escapes of the printed text. In printed JSON every
// backslash begins an escape that the writer made, so the decoder takes exactly the writer's
// backslash-u escapes and leaves everything else: printing those units as themselves
// (KeepUnicode) gives the same text in one pass. FormatTextTo keeps the two passes; the tests
// hold the two roads to the same text.
template <class TPrint, class TOut>
void PrintForFormat(TPrint&& Print, TOut&& Out) {
  // Pieces small enough to stay in the cache on their way to Out.
  constexpr size_t PieceSize = 1 << 14;
  TJSONWriter Writer(
      true, false, [&](const char16_t* Data, size_t Length) { Out(std::u16string_view(Data, Length)); }, PieceSize);
  Writer.KeepUnicode(true);
  Print(Writer);
  Writer.Flush();
}

}  // namespace

std::u16string FormatText(const std::u16string& Input) {
  TReplacedMembers Replaced;
  if (!CheckJSON(Input, Replaced)) throw Exception(NoJSONValueMessage);
  std::u16string Result;
  // Indentation makes the text longer, seldom to more than twice its length. Room that stays
  // unused costs nothing, whereas growing would copy the text and touch fresh memory once more.
  Result.reserve(2 * Input.size() + 64);
  PrintForFormat([&](TJSONWriter& W) { PrintCheckedJSON(Input, true, Replaced, W); },
                 [&](std::u16string_view Piece) { Result += Piece; });
  return Result;
}

TReplacedMembers CheckForFormat(TJSONTextSource& Source) {
  TReplacedMembers Replaced;
  if (!CheckJSON(Source, Replaced)) throw Exception(NoJSONValueMessage);
  return Replaced;
}

void FormatCheckedTo(TJSONTextSource& Source, const TReplacedMembers& Replaced,
                     const std::function<void(std::u16string_view)>& Out) {
  PrintForFormat([&](TJSONWriter& W) { PrintCheckedJSON(Source, true, Replaced, W); }, Out);
}

void FormatStreamTo(TJSONTextSource& Source, const std::function<void(std::u16string_view)>& Out) {
  const TReplacedMembers Replaced = CheckForFormat(Source);
  if (!Source.Rewind()) throw Exception(u"The text cannot be read a second time");
  FormatCheckedTo(Source, Replaced, Out);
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
