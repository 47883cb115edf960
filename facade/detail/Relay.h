// Pieces of text handed from one thread to another through a few buffers of their own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string_view>
#include <vector>

namespace brakolin::detail {

// A bounded queue of text pieces between one producing and one consuming thread. Each piece is
// copied into a free buffer, so the producer may reuse its own at once; the consumer sees a piece,
// followed by a NUL, until it asks for the next. The buffers are reused, so memory stays at a few
// pieces whatever the length of the text.
class TRelay {
 public:
  explicit TRelay(size_t Buffers) : FSlots(Buffers) {}

  // Producer: queues a copy of Piece, waiting while every buffer is full; false once the relay is
  // stopped (the piece is then dropped).
  bool Put(std::u16string_view Piece) {
    std::unique_lock Lock(FMutex);
    // Once every buffer is full, the producer waits until half of them are free again, and the
    // consumer, once it has taken every piece, until half of them are filled: each side then goes
    // on for a few pieces between two waits, rather than waking the other for every piece.
    if (FCount == FSlots.size()) FChanged.wait(Lock, [&] { return FStopped || FCount <= ProducerResumes(); });
    if (FStopped) return false;
    std::vector<char16_t>& Slot = FSlots[(FHead + FCount) % FSlots.size()];
    // Copied outside the lock: the consumer touches no buffer beyond the ones counted.
    Lock.unlock();
    Slot.assign(Piece.begin(), Piece.end());
    Slot.push_back(0);
    Lock.lock();
    if (++FCount >= ConsumerResumes()) FChanged.notify_all();
    return true;
  }
  // Producer: no piece follows; Error, when set, is what stopped the producing.
  void Close(std::exception_ptr Error = nullptr) {
    std::lock_guard Lock(FMutex);
    FClosed = true;
    if (Error && !FError) FError = Error;
    FChanged.notify_all();
  }
  // Consumer: the next piece, valid until the next call; empty once the producer closed the relay
  // and every piece has been taken, or once it is stopped.
  std::u16string_view Next() {
    std::unique_lock Lock(FMutex);
    if (FHolding) {
      FHead = (FHead + 1) % FSlots.size();
      --FCount;
      FHolding = false;
      if (FCount <= ProducerResumes()) FChanged.notify_all();
    }
    if (FCount == 0) FChanged.wait(Lock, [&] { return FStopped || FCount >= ConsumerResumes() || FClosed; });
    if (FStopped || FCount == 0) return {};
    FHolding = true;
    const std::vector<char16_t>& Slot = FSlots[FHead];
    return std::u16string_view(Slot.data(), Slot.size() - 1);
  }
  // Either side: ends the exchange, waking whoever waits; Error, when set, is why.
  void Stop(std::exception_ptr Error = nullptr) {
    std::lock_guard Lock(FMutex);
    FStopped = true;
    if (Error && !FError) FError = Error;
    FChanged.notify_all();
  }
  // What stopped either side, if anything did.
  std::exception_ptr Error() {
    std::lock_guard Lock(FMutex);
    return FError;
  }

 private:
  // How few pieces a full relay must hold again before the producer goes on (half its buffers
  // free, at least one), and how many an empty one must hold before the consumer does.
  size_t ProducerResumes() const noexcept { return FSlots.size() / 2; }
  size_t ConsumerResumes() const noexcept { return (FSlots.size() + 1) / 2; }

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<std::vector<char16_t>> FSlots;
  size_t FHead = 0;    // the oldest piece queued
  size_t FCount = 0;   // pieces queued, the one the consumer holds included
  bool FHolding = false;  // the consumer holds the piece at FHead
  bool FClosed = false;
  bool FStopped = false;
  std::exception_ptr FError;
};

}  // namespace brakolin::detail
