// The formatter: read, print indented with local dates, decode the printed escapes.
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "facade/JSONDoc.h"
#include "facade/detail/Relay.h"
#include "text/Text.h"

namespace brakolin {

namespace {

constexpr char16_t EmptyObject[] = u"{}";

// An input that is "{}" once trimmed formats as an empty object, whatever stands around it: the
// trimmed text is read, since the reader stops at a control character or a NUL before it. (The
// array handle would make it an array.)
bool IsEmptyObject(const std::u16string& Input) { return TrimControls(Input) == EmptyObject; }

IBase ParseForFormat(const std::u16string& Input) {
  if (IsEmptyObject(Input)) return ParseDocObject(EmptyObject);
  return ParseDocArray(Input);
}

// Hands a source's pieces on, and tells whether the whole text is "{}" once trimmed.
class TEmptyObjectWatch : public TJSONTextSource {
 public:
  explicit TEmptyObjectWatch(TJSONTextSource& Source) : FSource(Source) {}
  std::u16string_view NextPiece() override {
    const std::u16string_view Piece = FSource.NextPiece();
    Watch(Piece);
    return Piece;
  }
  // Reads what the reader left of the text; true when the whole text is "{}" once trimmed.
  bool WholeIsEmptyObject() {
    while (FState != wsOther) {
      const std::u16string_view Piece = FSource.NextPiece();
      if (Piece.empty()) break;
      Watch(Piece);
    }
    return FState == wsClosed;
  }

 private:
  // How far the text so far matches blanks, "{}", blanks.
  enum TWatchState : uint8_t {
    wsLeading,  // blanks only
    wsOpened,   // then "{"
    wsClosed,   // then "}", and blanks since
    wsOther,    // anything else: the text is not an empty object
  };
  void Watch(std::u16string_view Piece) {
    for (const char16_t C : Piece) {
      switch (FState) {
        case wsLeading:
          if (C == u'{') FState = wsOpened;
          else if (C > u' ') FState = wsOther;
          break;
        case wsOpened: FState = C == u'}' ? wsClosed : wsOther; break;
        case wsClosed:
          if (C > u' ') FState = wsOther;
          break;
        case wsOther: return;
      }
    }
  }

  TJSONTextSource& FSource;
  TWatchState FState = wsLeading;
};

// A source's text without its leading blanks (units up to U+0020). For a text the check accepted
// they are what the reader skips anyway, unless the text is "{}" once trimmed: it is read trimmed.
class TLeadingTrimmed : public TJSONTextSource {
 public:
  explicit TLeadingTrimmed(TJSONTextSource& Source) : FSource(Source) {}
  std::u16string_view NextPiece() override {
    std::u16string_view Piece = FSource.NextPiece();
    while (FLeading && !Piece.empty()) {
      size_t I = 0;
      while (I < Piece.size() && Piece[I] <= u' ') ++I;
      if (I < Piece.size()) {
        FLeading = false;
        return Piece.substr(I);  // the same piece's end, and its NUL
      }
      Piece = FSource.NextPiece();
    }
    return Piece;
  }

 private:
  TJSONTextSource& FSource;
  bool FLeading = true;
};

// A source's pieces, read ahead on a thread of their own while the pieces before them are read.
class TReadAhead : public TJSONTextSource {
 public:
  explicit TReadAhead(TJSONTextSource& Source) : FRelay(8), FThread([this, &Source] { Produce(Source); }) {}
  ~TReadAhead() override {
    FRelay.Stop();
    FThread.join();
  }
  std::u16string_view NextPiece() override {
    const std::u16string_view Piece = FRelay.Next();
    if (Piece.empty())
      if (const std::exception_ptr Error = FRelay.Error()) std::rethrow_exception(Error);
    return Piece;
  }

 private:
  void Produce(TJSONTextSource& Source) {
    try {
      for (std::u16string_view Piece; !(Piece = Source.NextPiece()).empty();)
        if (!FRelay.Put(Piece)) return;
      FRelay.Close();
    } catch (...) {
      FRelay.Close(std::current_exception());
    }
  }

  detail::TRelay FRelay;
  std::thread FThread;
};

// Hands pieces to Out on a thread of its own, in order, so that Out's work (encoding, writing)
// goes on beside the printing.
class TWriteBehind {
 public:
  explicit TWriteBehind(const std::function<void(std::u16string_view)>& Out)
      : FRelay(16), FThread([this, &Out] { Consume(Out); }) {}
  ~TWriteBehind() {
    FRelay.Stop();
    if (FThread.joinable()) FThread.join();
  }
  void Write(std::u16string_view Piece) {
    if (!FRelay.Put(Piece)) Raise();
  }
  // Waits until Out has taken every piece; raises what Out raised.
  void Finish() {
    FRelay.Close();
    FThread.join();
    Raise();
  }

 private:
  void Consume(const std::function<void(std::u16string_view)>& Out) {
    try {
      for (std::u16string_view Piece; !(Piece = FRelay.Next()).empty();) Out(Piece);
    } catch (...) {
      FRelay.Stop(std::current_exception());
    }
  }
  void Raise() {
    if (const std::exception_ptr Error = FRelay.Error()) std::rethrow_exception(Error);
  }

  detail::TRelay FRelay;
  std::thread FThread;
};

// Calls Fn with the handle as its own class, object or array.
template <class F>
decltype(auto) WithHandle(const IBase& Doc, F&& Fn) {
  if (IDocObject Obj = Doc->AsObject()) return Fn(*Obj);
  return Fn(*Doc->AsArray());
}

// Prints a text that CheckJSON accepted with Print (a PrintCheckedJSON), handing the formatter's
// text to Out in pieces as it is printed. The array handle's "{}" rule never applies, since such a
// text reads as the empty object.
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
  static const std::u16string Empty = EmptyObject;
  const std::u16string& Text = IsEmptyObject(Input) ? Empty : Input;
  TReplacedMembers Replaced;
  if (!CheckJSON(Text, Replaced)) throw Exception(NoJSONValueMessage);
  std::u16string Result;
  // Indentation makes the text longer, seldom to more than twice its length. Room that stays
  // unused costs nothing, whereas growing would copy the text and touch fresh memory once more.
  Result.reserve(2 * Text.size() + 64);
  PrintForFormat([&](TJSONWriter& W) { PrintCheckedJSON(Text, true, Replaced, W); },
                 [&](std::u16string_view Piece) { Result += Piece; });
  return Result;
}

TReplacedMembers CheckForFormat(TJSONTextSource& Source) {
  TEmptyObjectWatch Watch(Source);
  TReplacedMembers Replaced;
  bool Found = false;
  try {
    Found = CheckJSON(Watch, Replaced);
  } catch (const Exception&) {
    // A text that is "{}" once trimmed fails only at what stands before the "{".
    if (!Watch.WholeIsEmptyObject()) throw;
    return {};
  }
  if (!Found && !Watch.WholeIsEmptyObject()) throw Exception(NoJSONValueMessage);
  return Replaced;
}

void FormatCheckedTo(TJSONTextSource& Source, const TReplacedMembers& Replaced,
                     const std::function<void(std::u16string_view)>& Out) {
  TLeadingTrimmed Trimmed(Source);
  PrintForFormat([&](TJSONWriter& W) { PrintCheckedJSON(Trimmed, true, Replaced, W); }, Out);
}

void FormatCheckedOnThreads(TJSONTextSource& Source, const TReplacedMembers& Replaced,
                            const std::function<void(std::u16string_view)>& Out) {
  // A thread that cannot be started (address space or processes at their limit) leaves its work
  // to this one: nothing has been read or written yet when that is known.
  std::optional<TWriteBehind> Behind;
  try {
    Behind.emplace(Out);
  } catch (const std::system_error&) {
  }
  {
    std::optional<TReadAhead> Ahead;
    try {
      Ahead.emplace(Source);
    } catch (const std::system_error&) {
    }
    TJSONTextSource& From = Ahead ? static_cast<TJSONTextSource&>(*Ahead) : Source;
    if (Behind) FormatCheckedTo(From, Replaced, [&](std::u16string_view Piece) { Behind->Write(Piece); });
    else FormatCheckedTo(From, Replaced, Out);
  }
  if (Behind) Behind->Finish();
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
