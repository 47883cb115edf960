// Fuzzes the command's road against plain references written here: the bytes as UTF-8 after an
// optional byte-order mark, whole and in pieces; line breaks made CR LF; the formatter fed in
// pieces while it reads; the real input source over a file; UTF-16 back to UTF-8 through the
// buffered output, cut into pieces.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Output.h"
#include "cli/Source.h"
#include "facade/JSONDoc.h"
#include "json/JSONCore.h"
#include "text/Text.h"

namespace {

// Decodes well-formed UTF-8 by the table of valid byte sequences; false and BadAt := the offset of
// the first sequence that is not well formed.
bool ReferenceDecode(std::string_view S, std::u16string& Out, size_t& BadAt) {
  // For each lead byte: the sequence length and the allowed range of the second byte.
  struct TLead {
    unsigned char First, Last;
    int Len;
    unsigned char Lo, Hi;
  };
  static constexpr TLead Leads[] = {
      {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
      {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
      {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  Out.clear();
  size_t I = 0;
  while (I < S.size()) {
    const auto B = static_cast<unsigned char>(S[I]);
    if (B < 0x80) {
      Out.push_back(B);
      ++I;
      continue;
    }
    const TLead* L = nullptr;
    for (const TLead& Cand : Leads)
      if (B >= Cand.First && B <= Cand.Last) L = &Cand;
    bool Ok = L && I + L->Len <= S.size();
    for (int K = 1; Ok && K < L->Len; ++K) {
      const auto C = static_cast<unsigned char>(S[I + K]);
      const unsigned char Lo = K == 1 ? L->Lo : 0x80, Hi = K == 1 ? L->Hi : 0xBF;
      Ok = C >= Lo && C <= Hi;
    }
    if (!Ok) {
      BadAt = I;
      return false;
    }
    uint32_t Cp = B & (0xFF >> (L->Len + 1));
    for (int K = 1; K < L->Len; ++K) Cp = (Cp << 6) | (static_cast<unsigned char>(S[I + K]) & 0x3F);
    if (Cp >= 0x10000) {
      Out.push_back(static_cast<char16_t>(0xD800 + ((Cp - 0x10000) >> 10)));
      Out.push_back(static_cast<char16_t>(0xDC00 + ((Cp - 0x10000) & 0x3FF)));
    } else {
      Out.push_back(static_cast<char16_t>(Cp));
    }
    I += L->Len;
  }
  return true;
}

// Encodes UTF-16 as UTF-8, a surrogate without its partner as U+FFFD.
std::string ReferenceEncode(std::u16string_view S) {
  std::string Out;
  auto Put = [&](uint32_t Cp) {
    if (Cp < 0x80) {
      Out += static_cast<char>(Cp);
    } else if (Cp < 0x800) {
      Out += static_cast<char>(0xC0 | (Cp >> 6));
      Out += static_cast<char>(0x80 | (Cp & 0x3F));
    } else if (Cp < 0x10000) {
      Out += static_cast<char>(0xE0 | (Cp >> 12));
      Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Cp & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | (Cp >> 18));
      Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Cp & 0x3F));
    }
  };
  for (size_t I = 0; I < S.size(); ++I) {
    const char16_t C = S[I];
    const bool High = C >= 0xD800 && C <= 0xDBFF, Low = C >= 0xDC00 && C <= 0xDFFF;
    if (High && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
      Put(0x10000 + ((C - 0xD800u) << 10) + (S[I + 1] - 0xDC00u));
      ++I;
    } else {
      Put(High || Low ? 0xFFFD : C);
    }
  }
  return Out;
}

// Every CR LF, lone CR and lone LF as CR LF.
std::u16string ReferenceNormalize(std::u16string_view S) {
  std::u16string Out;
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == u'\r') {
      Out += u"\r\n";
      if (I + 1 < S.size() && S[I + 1] == u'\n') ++I;
    } else if (S[I] == u'\n') {
      Out += u"\r\n";
    } else {
      Out += S[I];
    }
  }
  return Out;
}

std::string WithoutCrBeforeLf(std::string S) {
  std::string Out;
  for (size_t I = 0; I < S.size(); ++I)
    if (!(S[I] == '\r' && I + 1 < S.size() && S[I + 1] == '\n')) Out += S[I];
  return Out;
}

// What a TUtf8Output writes when Write is fed the pieces that Feed hands it. Outputs and their
// memory streams are kept from run to run (a new output reserves a large buffer) and renewed
// now and then, since a memory stream only grows.
template <class F>
std::string WrittenBy(bool LfOnly, F&& Feed) {
  struct TStream {
    std::FILE* File = nullptr;
    char* Buf = nullptr;
    size_t Len = 0;
    std::unique_ptr<brakolin::cli::TUtf8Output> Out;
    int Uses = 0;
  };
  static TStream Streams[2];
  TStream& S = Streams[LfOnly];
  if (!S.File || ++S.Uses == 1000) {
    S.Out.reset();
    if (S.File) std::fclose(S.File);
    std::free(S.Buf);
    S.Buf = nullptr;
    S.File = open_memstream(&S.Buf, &S.Len);
    if (!S.File) abort();
    S.Out = std::make_unique<brakolin::cli::TUtf8Output>(S.File, LfOnly);
    S.Uses = 0;
  }
  const long Start = std::ftell(S.File);
  Feed(*S.Out);
  if (!S.Out->Finish()) abort();
  const long End = std::ftell(S.File);
  return std::string(S.Buf + Start, static_cast<size_t>(End - Start));
}

// The length of the K-th piece (1 to 5 units or bytes), chosen by the input's own bytes.
size_t PieceLength(const uint8_t* Data, size_t Size, size_t K) { return 1 + (Size ? Data[K % Size] % 5 : 0); }

// Text handed to Out in pieces of PieceLength units.
void WriteInPieces(brakolin::cli::TUtf8Output& Out, std::u16string_view Text, const uint8_t* Data, size_t Size) {
  for (size_t At = 0, K = 0; At < Text.size(); At += PieceLength(Data, Size, K++))
    Out.Write(Text.substr(At, PieceLength(Data, Size, K)));
}

// A text handed to the reader in small pieces, each followed by a NUL as the reader expects.
class TPieceSource : public brakolin::TJSONTextSource {
 public:
  TPieceSource(std::u16string_view Text, const uint8_t* Data, size_t Size)
      : FText(Text), FData(Data), FSize(Size) {}
  std::u16string_view NextPiece() override {
    const size_t Len = std::min(PieceLength(FData, FSize, FK++), FText.size() - FAt);
    FPiece.assign(FText.substr(FAt, Len));
    FAt += Len;
    FPiece.push_back(u'\0');
    return std::u16string_view(FPiece).substr(0, Len);
  }
  bool Rewind() override {
    FAt = FK = 0;
    return true;
  }

 private:
  std::u16string_view FText;
  const uint8_t* FData;
  size_t FSize, FAt = 0, FK = 0;
  std::u16string FPiece;
};

// What the formatter gives for Text: the text, or the failure's message.
struct TFormatted {
  std::u16string Text;
  std::optional<std::u16string> Failure;
  bool operator==(const TFormatted&) const = default;
};

template <class F>
TFormatted Formatted(F&& Run) {
  TFormatted R;
  try {
    Run([&](std::u16string_view Piece) { R.Text += Piece; });
  } catch (const brakolin::Exception& E) {
    R.Text.clear();
    R.Failure = E.Message();
  }
  return R;
}

// A file in memory-backed storage that holds the current input for the real source.
const std::string& InputPath() {
  static const std::string Path = "/dev/shm/brakolin-fuzz-" + std::to_string(getpid()) + ".json";
  static const bool Cleanup = std::atexit([] { std::remove(InputPath().c_str()); }) == 0;
  (void)Cleanup;
  return Path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "<+03>-3", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  const size_t Skip = Bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::u16string Expected;
  size_t BadAt = 0;
  const bool Valid = ReferenceDecode(Bytes.substr(Skip), Expected, BadAt);

  // UTF-8 decoding, whole and fed in pieces: the same text, or the same place of the first fault
  // with the text before it.
  brakolin::TUtf8Error Error;
  const std::u16string Whole = brakolin::Utf8ToUtf16(Bytes.substr(Skip), &Error);
  if (Error.Failed == Valid || (Valid ? Whole != Expected : Error.Offset != BadAt)) abort();
  brakolin::TUtf8Decoder Decoder;
  std::u16string Pieces;
  bool Fed = true;
  for (size_t At = Skip, K = 0; At < Size && Fed; ++K) {
    const size_t Len = PieceLength(Data, Size, K);
    Fed = Decoder.Feed(Bytes.substr(At, Len), Pieces);
    At += Len;
  }
  if (Fed) Fed = Decoder.Finish();
  if (Fed != Valid) abort();
  if (Valid && Pieces != Expected) abort();
  if (!Valid) {
    std::u16string Before;
    ReferenceDecode(Bytes.substr(Skip, BadAt), Before, BadAt);
    if (Decoder.ErrorOffset() != Error.Offset || Pieces != Before) abort();
    BadAt = Error.Offset;
  }
  // Well-formed UTF-8 comes back byte for byte.
  if (Valid && brakolin::Utf16ToUtf8(Expected) != Bytes.substr(Skip)) abort();

  // The command's road: the real source over a file, the formatter reading it in pieces. Invalid
  // input is refused with the place of its first fault; valid input formats as the whole text.
  const std::u16string Text = ReferenceNormalize(Expected);
  if (Valid && brakolin::NormalizeLineBreaks(Expected) != Text) abort();
  {
    std::FILE* F = std::fopen(InputPath().c_str(), "wb");
    if (!F || std::fwrite(Data, 1, Size, F) != Size || std::fclose(F) != 0) abort();
  }
  brakolin::cli::TInputSource Source(InputPath());
  if (!Source.Opened()) abort();
  const TFormatted Streamed = Formatted([&](auto&& Out) { brakolin::FormatStreamTo(Source, Out); });
  const bool Drained = Source.Drain();
  if (Drained != Valid) abort();
  if (!Valid && Source.Message() != "invalid UTF-8 in '" + InputPath() + "' at byte offset " +
                                        std::to_string(Skip + BadAt))
    abort();
  if (Valid) {
    const TFormatted Reference = Formatted([&](auto&& Out) { Out(brakolin::FormatText(Text)); });
    if (Streamed != Reference) abort();
    TPieceSource Small(Text, Data, Size);
    if (Formatted([&](auto&& Out) { brakolin::FormatStreamTo(Small, Out); }) != Reference) abort();
    if (Formatted([&](auto&& Out) { brakolin::FormatTextTo(Text, Out); }) != Reference) abort();
    // Written out as the command does.
    if (!Reference.Failure) {
      const std::string Written = WrittenBy(false, [&](brakolin::cli::TUtf8Output& Out) {
        WriteInPieces(Out, Reference.Text, Data, Size);
      });
      if (Written != ReferenceEncode(Reference.Text)) abort();
    }
  }

  // The same bytes taken as UTF-16 code units, lone surrogates and all, through the other direction.
  std::u16string Units(Size / 2, u'\0');
  std::memcpy(Units.data(), Data, Units.size() * 2);
  if (brakolin::NormalizeLineBreaks(Units) != ReferenceNormalize(Units)) abort();
  const std::string Utf8 = ReferenceEncode(Units);
  if (brakolin::Utf16ToUtf8(Units) != Utf8) abort();
  std::u16string Back;
  if (!ReferenceDecode(Utf8, Back, BadAt) || brakolin::Utf8ToUtf16(Utf8) != Back) abort();
  for (const bool LfOnly : {false, true}) {
    const std::string Written =
        WrittenBy(LfOnly, [&](brakolin::cli::TUtf8Output& Out) { WriteInPieces(Out, Units, Data, Size); });
    if (Written != (LfOnly ? WithoutCrBeforeLf(Utf8) : Utf8)) abort();
  }
  return 0;
}
