// Writing the formatted text as UTF-8: to standard output, or to whatever takes its bytes.
#include "cli/Output.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/detail/LargeBlocks.h"
#include "text/Text.h"

namespace brakolin::cli {

namespace {

// Bytes are handed on in writes of about this size. Small enough that the block they are encoded
// into stays in the cache and a short run touches few new pages (each costs a fault); large enough
// that the calls cost little beside the copying.
constexpr size_t kWriteSize = 64 << 10;

// Removes every CR that an LF follows from [P, End) in place; returns the new end. The encoded CR
// and LF are single bytes of their own.
char* DropCrBeforeLf(char* P, char* End) noexcept {
  char* R = static_cast<char*>(std::memchr(P, '\r', static_cast<size_t>(End - P)));
  if (!R) return End;
  char* W = R;
#if defined(__SSE2__)
  // Sixteen bytes at a time: stored whole, then, where a CR LF starts among them, again byte by
  // byte from a copy (the store may have overwritten them) leaving the CRs out.
  const __m128i Cr = _mm_set1_epi8('\r');
  const __m128i Lf = _mm_set1_epi8('\n');
  while (End - R > 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(R));
    const __m128i Next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(R + 1));
    const unsigned Drop =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(V, Cr), _mm_cmpeq_epi8(Next, Lf))));
    if (Drop == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(W), V);
      R += 16;
      W += 16;
      continue;
    }
    if ((Drop & (Drop - 1)) == 0) {
      // One CR to leave out, at I: the bytes after it are those of Next at the same places.
      const int I = std::countr_zero(Drop);
      const __m128i After = _mm_cmpgt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                           _mm_set1_epi8(static_cast<char>(I - 1)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(W),
                       _mm_or_si128(_mm_andnot_si128(After, V), _mm_and_si128(After, Next)));
      R += 16;
      W += 15;
      continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(W), V);
    alignas(16) char Bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(Bytes), V);
    for (unsigned I = 0; I < 16; ++I) {
      *W = Bytes[I];
      W += ((Drop >> I) & 1u) ^ 1u;
    }
    R += 16;
  }
#endif
  for (; R < End; ++R) {
    if (*R == '\r' && R + 1 < End && R[1] == '\n') continue;
    *W++ = *R;
  }
  return W;
}

}  // namespace

void TUtf8Output::TFree::operator()(char* P) const noexcept { detail::TLargeAllocator<char>().deallocate(P, Capacity); }

void TStreamSink::Put(const char* Data, size_t Size) {
  FWrote = true;
  errno = 0;
  if (std::fwrite(Data, 1, Size, FStream) == Size) return;
  const int Err = errno ? errno : EIO;
  throw EWriteFailed("cannot write to " + FName + ": " + std::strerror(Err));
}

void TStreamSink::Flush() {
  errno = 0;
  if (std::fflush(FStream) == 0 && !std::ferror(FStream)) return;
  const int Err = errno ? errno : EIO;
  throw EWriteFailed("cannot write to " + FName + ": " + std::strerror(Err));
}

TUtf8Output::TUtf8Output(TByteSink& Sink, bool LfOnly) : FSink(&Sink), FLfOnly(LfOnly) {}

TUtf8Output::TUtf8Output(std::FILE* Stream, bool LfOnly) : FStream(Stream), FLfOnly(LfOnly) {}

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
  if (Text.empty()) return;
  // Three bytes per unit is the most UTF-8 can take; without that room the block is handed on and
  // filled again from its start, or a larger one comes for a piece that would not fit even then.
  const size_t Room = Text.size() * 3;
  if (FBlock.Capacity() - FBlock.Size < Room) {
    Drain();
    if (FBlock.Capacity() < Room) {
      const size_t Capacity = std::max(kWriteSize + (kWriteSize >> 2), Room);
      FBlock.Data.reset();  // before the new one is taken, so that the two are never held at once
      FBlock = TBlock{{detail::TLargeAllocator<char>().allocate(Capacity), TFree{Capacity}}};
    }
  }
  char* const Start = FBlock.Data.get() + FBlock.Size;
  char* End = EncodeUtf8(Text, Start);
  if (FLfOnly) End = DropCrBeforeLf(Start, End);
  FBlock.Size += static_cast<size_t>(End - Start);
  if (FBlock.Size >= kWriteSize) Drain();
}

void TUtf8Output::Drain() {
  // Emptied before it is handed on: a sink that raises leaves no bytes to be handed on twice.
  const size_t Size = FBlock.Size;
  FBlock.Size = 0;
  if (!Size) return;
  if (FSink)
    FSink->Put(FBlock.Data.get(), Size);
  else
    std::fwrite(FBlock.Data.get(), 1, Size, FStream);
}

bool TUtf8Output::Finish() {
  const std::u16string Rest = std::move(FCarry);
  FCarry.clear();
  Encode(Rest);
  Drain();
  return !FStream || (std::fflush(FStream) == 0 && !std::ferror(FStream));
}

void THeldSink::Put(const char* Data, size_t Size) {
  std::unique_lock Lock(FLock);
  FDecided.wait(Lock, [&] { return FState != hsHolding || FHeldSize + Size <= FRoom; });
  if (FState == hsDropped) throw EOutputDropped{};
  if (FState == hsHolding) {
    FHeld.emplace_back(Data, Size);
    FHeldSize += Size;
    return;
  }
  HandOnHeld(Lock);
  FTarget.Put(Data, Size);
}

bool THeldSink::HandedOn() {
  std::lock_guard Lock(FLock);
  return FHandedOn;
}

void THeldSink::HandOnHeld(std::unique_lock<std::mutex>& Lock) {
  // Only the writing thread hands bytes on, and once released nothing is held any more.
  std::vector<std::string> Held = std::move(FHeld);
  FHeld.clear();
  FHeldSize = 0;
  FHandedOn = true;
  Lock.unlock();
  for (const std::string& Bytes : Held) FTarget.Put(Bytes.data(), Bytes.size());
}

void THeldSink::Release() {
  std::lock_guard Lock(FLock);
  if (FState == hsHolding) FState = hsReleased;
  FDecided.notify_all();
}

void THeldSink::Drop() {
  std::lock_guard Lock(FLock);
  FState = hsDropped;
  FHeld.clear();
  FHeldSize = 0;
  FDecided.notify_all();
}

bool THeldSink::Released() {
  std::lock_guard Lock(FLock);
  return FState == hsReleased;
}

void THeldSink::Finish() {
  std::unique_lock Lock(FLock);
  if (FState == hsReleased) HandOnHeld(Lock);
}

}  // namespace brakolin::cli
