// The block pool behind every counted object: values, pairs and handles are small and many, so
// each size class keeps a free list per thread and blocks are carved from large slabs.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "json/JSONCore.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define BRAKOLIN_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRAKOLIN_POOL_BYPASS 1
#endif
#endif

namespace brakolin {

namespace {

#if !defined(BRAKOLIN_POOL_BYPASS)

constexpr size_t Grain = 8;
constexpr size_t MaxPooled = 128;
constexpr size_t Classes = MaxPooled / Grain + 1;  // class c holds blocks of c * Grain bytes
// Slabs grow from small, so that a small document touches little memory, to large and aligned,
// so that the system can back them with huge pages: fresh memory is costly to touch, and fewer,
// larger pages make it cheaper.
constexpr size_t FirstSlabSize = size_t{64} << 10;
constexpr size_t SlabSize = size_t{2} << 20;

struct TFreeBlock {
  TFreeBlock* Next;
};

// Blocks that outlive the thread that freed them, and the unused ends of that thread's slab.
// Never destroyed: objects may be freed during any part of program shutdown.
struct TDepot {
  std::mutex Lock;
  TFreeBlock* Free[Classes] = {};
  char* Spare = nullptr;  // a slab remainder handed back by an exiting thread
  char* SpareEnd = nullptr;
  std::vector<void*> Slabs;  // every slab ever made: they are kept for good, and stay reachable
};

// The depot holds free blocks: only then is taking its lock worth it.
constinit std::atomic<bool> GDepotStocked{false};

TDepot& Depot() {
  static TDepot* const D = new TDepot;
  return *D;
}

// This thread's free lists and the slab it carves from. Trivially destructible, so that it stays
// usable while the thread or the program shuts down; the reaper below empties it on thread exit.
struct TCache {
  TFreeBlock* Free[Classes];
  char* Bump;
  char* BumpEnd;
  size_t SlabSize;  // of the slab carved last
  bool Armed;  // the reaper is registered for this thread
  bool Dead;   // the reaper has run: go through the depot from now on
};

constinit thread_local TCache GCache{};

// Hands this thread's blocks to the depot when the thread ends.
struct TReaper {
  bool Live = false;
  ~TReaper() {
    TCache& C = GCache;
    TDepot& D = Depot();
    const std::lock_guard<std::mutex> Guard(D.Lock);
    for (size_t K = 1; K < Classes; ++K) {
      while (TFreeBlock* B = C.Free[K]) {
        C.Free[K] = B->Next;
        B->Next = D.Free[K];
        D.Free[K] = B;
        GDepotStocked.store(true, std::memory_order_relaxed);
      }
    }
    if (C.BumpEnd - C.Bump > D.SpareEnd - D.Spare) {
      D.Spare = C.Bump;
      D.SpareEnd = C.BumpEnd;
    }
    C.Bump = C.BumpEnd = nullptr;
    C.Dead = true;
  }
};

thread_local TReaper GReaper;

// A new slab of Size bytes (a size of the sequence above). The caller holds the depot's lock
// when Locked is set.
char* NewSlab(size_t Size, bool Locked = false) {
#if defined(__linux__)
  // Mapped apart from the heap, so that the heap's own growing and trimming around large lists
  // is not held up by slabs kept for good; a large slab starts on a huge-page border.
  const size_t Extra = Size == SlabSize ? Size : 0;
  void* Mapped = mmap(nullptr, Size + Extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Mapped == MAP_FAILED) throw std::bad_alloc();
  char* Slab = static_cast<char*>(Mapped);
  if (Extra) {
    const size_t Lead = (Size - reinterpret_cast<uintptr_t>(Slab) % Size) % Size;
    if (Lead) munmap(Slab, Lead);
    if (Extra - Lead) munmap(Slab + Lead + Size, Extra - Lead);
    Slab += Lead;
#if defined(MADV_HUGEPAGE)
    madvise(Slab, Size, MADV_HUGEPAGE);
#endif
  }
  const auto Release = [Slab, Size] { munmap(Slab, Size); };
#else
  char* Slab = static_cast<char*>(std::aligned_alloc(Size, Size));
  if (!Slab) throw std::bad_alloc();
  const auto Release = [Slab] { std::free(Slab); };
#endif
  TDepot& D = Depot();
  try {
    if (Locked) {
      D.Slabs.push_back(Slab);
    } else {
      const std::lock_guard<std::mutex> Guard(D.Lock);
      D.Slabs.push_back(Slab);
    }
  } catch (...) {
    Release();
    throw;
  }
  return Slab;
}

// Registers the reaper of this thread, so that its blocks go to the depot when it ends.
void Arm(TCache& C) {
  GReaper.Live = true;  // the first use registers the reaper for this thread
  C.Armed = true;
}

// The size of the slab after one of Size bytes.
size_t NextSlabSize(size_t Size) { return Size ? std::min(Size * 2, SlabSize) : FirstSlabSize; }

// A block of class K from the depot, or carved from the depot's spare region or a new slab.
void* DepotBlock(size_t K) {
  TDepot& D = Depot();
  const std::lock_guard<std::mutex> Guard(D.Lock);
  if (TFreeBlock* B = D.Free[K]) {
    D.Free[K] = B->Next;
    return B;
  }
  const size_t Size = K * Grain;
  if (static_cast<size_t>(D.SpareEnd - D.Spare) < Size) {
    D.Spare = NewSlab(SlabSize, true);
    D.SpareEnd = D.Spare + SlabSize;
  }
  void* Block = D.Spare;
  D.Spare += Size;
  return Block;
}

// The slow way to a block of class K: adopt the depot's free list, or carve from the slab.
void* Refill(size_t K) {
  TCache& C = GCache;
  if (C.Dead) return DepotBlock(K);
  if (!C.Armed) Arm(C);
  TDepot& D = Depot();
  if (GDepotStocked.load(std::memory_order_relaxed) || !C.Bump) {
    const std::lock_guard<std::mutex> Guard(D.Lock);
    if (TFreeBlock* B = D.Free[K]) {
      D.Free[K] = nullptr;
      C.Free[K] = B->Next;
      return B;
    }
    if (!C.Bump && D.Spare) {
      C.Bump = D.Spare;
      C.BumpEnd = D.SpareEnd;
      D.Spare = D.SpareEnd = nullptr;
    }
  }
  const size_t Size = K * Grain;
  if (static_cast<size_t>(C.BumpEnd - C.Bump) < Size) {
    // The rest of the old slab is too small for this class: give it to the smaller ones.
    for (size_t J = (C.BumpEnd - C.Bump) / Grain; J > 0 && C.Bump != C.BumpEnd; J = (C.BumpEnd - C.Bump) / Grain) {
      auto* B = reinterpret_cast<TFreeBlock*>(C.Bump);
      B->Next = C.Free[J];
      C.Free[J] = B;
      C.Bump += J * Grain;
    }
    C.SlabSize = NextSlabSize(C.SlabSize);
    C.Bump = NewSlab(C.SlabSize);
    C.BumpEnd = C.Bump + C.SlabSize;
  }
  void* Block = C.Bump;
  C.Bump += Size;
  return Block;
}

#endif

}  // namespace

void* TInterfacedObject::operator new(size_t Size) {
#if defined(BRAKOLIN_POOL_BYPASS)
  return ::operator new(Size);
#else
  if (Size > MaxPooled) return ::operator new(Size);
  const size_t K = (Size + Grain - 1) / Grain;
  TCache& C = GCache;
  if (TFreeBlock* B = C.Free[K]) [[likely]] {
    C.Free[K] = B->Next;
    // The next block of the list is wanted by the next allocation: fetch it while this one is
    // being filled, since a list left by a large tree's release walks through cold memory.
    __builtin_prefetch(B->Next, 1);
    return B;
  }
  // Then carve from this thread's slab (empty once the thread is ending).
  if (static_cast<size_t>(C.BumpEnd - C.Bump) >= K * Grain) {
    void* Block = C.Bump;
    C.Bump += K * Grain;
    return Block;
  }
  return Refill(K);
#endif
}

void TInterfacedObject::operator delete(void* Block, size_t Size) noexcept {
#if defined(BRAKOLIN_POOL_BYPASS)
  // Unsized: clang before 19 declares the sized global forms only with -fsized-deallocation.
  (void)Size;
  ::operator delete(Block);
#else
  if (!Block) return;
  if (Size > MaxPooled) {
    ::operator delete(Block);
    return;
  }
  const size_t K = (Size + Grain - 1) / Grain;
  auto* B = static_cast<TFreeBlock*>(Block);
  TCache& C = GCache;
  if (C.Dead) [[unlikely]] {
    TDepot& D = Depot();
    const std::lock_guard<std::mutex> Guard(D.Lock);
    B->Next = D.Free[K];
    D.Free[K] = B;
    return;
  }
  // A thread that only frees what others made still hands its blocks on when it ends.
  if (!C.Armed) [[unlikely]]
    Arm(C);
  B->Next = C.Free[K];
  C.Free[K] = B;
#endif
}

}  // namespace brakolin
