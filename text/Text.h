// Text tools around the formatter: escape decoding and removal, line breaks, trimming, UTF-8 transcoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brakolin {

// Turns every backslash-u escape (an unescaped backslash, u, four hex digits) into its code unit.
std::u16string DecodeUnicodeEscapes(std::u16string_view S);

// DecodeUnicodeEscapes over text that arrives in pieces: the result is the same however it is cut.
class TUnicodeEscapeDecoder {
 public:
  // Appends the decoded text of Chunk to Out; an escape cut at the chunk's end waits for the next.
  void Feed(std::u16string_view Chunk, std::u16string& Out);
  // Appends what is still held (an unfinished escape, unchanged) and starts afresh.
  void Finish(std::u16string& Out);

 private:
  char16_t FHeld[5] = {};  // a pending escape: backslash, u and up to three digits
  uint8_t FHeldLen = 0;
  bool FOddRun = false;    // the text so far ends in an odd run of backslashes
};

// Strips one level of backslash escaping from JSON copied out of a string literal, and the
// double quotes that enclosed it when it is an array or an object.
std::u16string RemoveEscapes(std::u16string_view S);

// S without its leading and trailing code units of value 32 or below (blanks and controls), as the
// documents, the formatter and the date check trim a text.
inline std::u16string_view TrimControls(std::u16string_view S) noexcept {
  size_t B = 0, E = S.size();
  while (B < E && S[B] <= u' ') ++B;
  while (E > B && S[E - 1] <= u' ') --E;
  return S.substr(B, E - B);
}

// Brings CR LF, lone LF and lone CR line breaks to CR LF.
std::u16string NormalizeLineBreaks(std::u16string_view S);

// Where UTF-8 input stopped being valid.
struct TUtf8Error {
  bool Failed = false;  // the input was not valid UTF-8
  size_t Offset = 0;    // byte offset of the first byte that is not part of a valid sequence
};

// Decodes UTF-8 into UTF-16; on invalid input returns what was decoded so far and fills Error.
std::u16string Utf8ToUtf16(std::string_view S, TUtf8Error* Error = nullptr);

// Decodes UTF-8 that arrives in pieces into UTF-16, exactly as Utf8ToUtf16 decodes the whole.
class TUtf8Decoder {
 public:
  // With CrLf the text comes out as NormalizeLineBreaks would make it.
  explicit TUtf8Decoder(bool CrLf = false) : FCrLf(CrLf) {}
  // Appends the UTF-16 of Bytes to Out; a sequence cut at the end waits for the next piece. False
  // once an invalid sequence is met: Out then ends with what came before it.
  bool Feed(std::string_view Bytes, std::u16string& Out);
  // As Feed, writing to Out, which has Room(Bytes.size()) units; returns the end of what was
  // written. Failed tells whether an invalid sequence was met.
  char16_t* Decode(std::string_view Bytes, char16_t* Out) noexcept;
  // The units that Decode may write for Count bytes.
  size_t Room(size_t Count) const noexcept { return Count * (FCrLf ? 2 : 1) + 4; }
  bool Failed() const noexcept { return FFailed; }
  // The bytes have ended; false when they were not valid UTF-8 (a cut sequence is invalid).
  bool Finish();
  // Where the first invalid sequence starts, counted in bytes from the first byte fed.
  size_t ErrorOffset() const noexcept { return FErrorOffset; }

 private:
  unsigned char FHeld[4] = {};  // a sequence cut at the end of a piece
  size_t FHeldLen = 0;
  size_t FOffset = 0;  // bytes decoded so far: where the held sequence starts
  bool FFailed = false;
  size_t FErrorOffset = 0;
  bool FCrLf;
  bool FAfterCR = false;  // the last unit out was a CR: an LF right after it is already out
};

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view S);

// Encodes S as Utf16ToUtf8 does into Out, which has room for three bytes per code unit; returns
// the end of what was written.
char* EncodeUtf8(std::u16string_view S, char* Out) noexcept;

}  // namespace brakolin
