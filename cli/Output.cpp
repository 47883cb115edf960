// Writing the formatted text to standard output as UTF-8.
#include "cli/Output.h"

#include "text/Text.h"

namespace brakolin::cli {

namespace {
constexpr size_t kWriteSize = 1 << 20;
}  // namespace

TUtf8Output::TUtf8Output(std::FILE* Stream, bool LfOnly) : FStream(Stream), FLfOnly(LfOnly) {
  FBuffer.reserve(kWriteSize + (1 << 18));
}

void TUtf8Output::Write(std::u16string_view Text) {
  if (Text.empty()) return;
  std::u16string_view Piece = Text;
  if (!FCarry.empty()) {
    FWork.assign(FCarry);
    FWork.append(Text);
    FCarry.clear();
    Piece = FWork;
  }
  // Hold back a last unit whose meaning depends on the next piece.
  const char16_t Last = Piece.back();
  if ((Last >= 0xD800 && Last <= 0xDBFF) || (FLfOnly && Last == u'\r')) {
    FCarry.assign(1, Last);
    Piece.remove_suffix(1);
  }
  Encode(Piece);
}

void TUtf8Output::Encode(std::u16string_view Text) {
  if (!FLfOnly) {
    FBuffer += Utf16ToUtf8(Text);
  } else {
    const size_t Start = FBuffer.size();
    FBuffer += Utf16ToUtf8(Text);
    // Every CR LF loses its CR; the encoded CR and LF are single bytes of their own.
    size_t W = Start;
    for (size_t R = Start; R < FBuffer.size(); ++R) {
      if (FBuffer[R] == '\r' && R + 1 < FBuffer.size() && FBuffer[R + 1] == '\n') continue;
      FBuffer[W++] = FBuffer[R];
    }
    FBuffer.resize(W);
  }
  Drain(false);
}

void TUtf8Output::Drain(bool All) {
  if (FBuffer.empty() || (!All && FBuffer.size() < kWriteSize)) return;
  std::fwrite(FBuffer.data(), 1, FBuffer.size(), FStream);
  FBuffer.clear();
}

bool TUtf8Output::Finish() {
  const std::u16string Rest = std::move(FCarry);
  FCarry.clear();
  Encode(Rest);
  Drain(true);
  return std::fflush(FStream) == 0 && !std::ferror(FStream);
}

}  // namespace brakolin::cli
