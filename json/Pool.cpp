// The block pool behind every counted object: values, pairs and handles are small and many.
//
// Memory comes in segments of 2 MiB, aligned to their size, each owned by one thread's heap and
// cut into pages of 64 KiB; a page serves one block size. A block's segment and page follow from
// its address. The owning thread takes blocks from a page's free list or carves them fresh, and
// puts back the blocks it frees itself without any synchronisation. A block freed by another
// thread goes onto its page's remote list, and the page onto its heap's queue, both lock-free;
// the owner takes them back whenever it runs short. A page whose blocks have all come back is
// given up, and a segment whose pages are all given up goes back to the system (a few are kept
// for the next document). A heap outlives its thread: the next thread to start takes it over, and
// until then what other threads free into it is taken back by any thread that runs short.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "json/JSONCore.h"
#include "json/detail/Pool.h"
#include "platform/Platform.h"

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
constexpr size_t SegmentSize = size_t{2} << 20;
constexpr size_t PageShift = 16;
constexpr size_t PageSize = size_t{1} << PageShift;
constexpr size_t PagesPerSegment = SegmentSize / PageSize;
// Empty segments kept mapped for the next document: touching fresh memory costs more than
// reusing memory already touched, but a large document's memory must not stay for good.
constexpr size_t KeptSegments = detail::PoolKeptBytes / SegmentSize;

struct TFreeBlock {
  TFreeBlock* Next;
};

struct THeap;

// One page of a segment; the owner's fields first, then the ones other threads write.
struct TPage {
  TFreeBlock* Free;  // blocks ready for use
  char* Bump;        // the next block never used
  char* End;         // end of the blocks the page can hold
  uint32_t Used;     // blocks handed out and not yet back with the owner
  uint16_t Size;     // block size; 0 while the page is not in use
  bool Full;         // it ran out while current and no block has come back since
  bool InAvail;      // in its heap's list of pages with room
  TPage* Prev;       // neighbours in that list
  TPage* Next;
  // Blocks freed by other threads, linked through their first word; the low bit says that the
  // page is in its heap's queue, or about to be.
  std::atomic<uintptr_t> Remote;
  TPage* NextQueued;  // the next page in the heap's queue
};

// A segment: this header at its start, then the pages' blocks.
struct TSegment {
  THeap* Owner;
  TSegment* Prev;  // neighbours in the owner's list of segments with unused pages
  TSegment* Next;
  uint32_t FreePages;  // bit p: page p is not in use
  uint32_t PagesInUse;
  bool WithRoom;       // in that list
  TPage Pages[PagesPerSegment];
};

constexpr size_t HeaderSize = (sizeof(TSegment) + 255) / 256 * 256;
static_assert(PagesPerSegment <= 32 && HeaderSize < PageSize / 2);

// One thread's pools, or an abandoned thread's until another takes it over.
struct THeap {
  TPage* Current[Classes];  // the page each class takes its blocks from
  TPage* Avail[Classes];    // other pages of each class that have room
  TSegment* WithRoom;       // segments with unused pages
  size_t Segments;          // segments made so far: the first is kept off huge pages
  std::atomic<TPage*> Queued;  // pages that other threads freed blocks into
  std::atomic<bool> Abandoned;
  THeap* NextAbandoned;
};

// What a heap's current page is before it has one: it has no room, so the first use goes the
// slow way.
constinit TPage GNoPage{};

constinit thread_local THeap* GHeap = nullptr;
// This thread has handed its heap on at its end; what it still allocates comes from the shared
// heap, under the lock.
constinit thread_local bool GEnded = false;

// Heaps of threads that ended, the heap of threads past their end, and the kept segments. Never
// destroyed: objects may be freed during any part of program shutdown.
struct TGlobal {
  std::mutex HeapsLock;  // taken before SegmentsLock when both are
  THeap* Abandoned = nullptr;
  THeap* Shared = nullptr;
  std::mutex SegmentsLock;
  TSegment* Kept = nullptr;
  size_t KeptCount = 0;
};

TGlobal& Global() {
  static TGlobal* const G = new TGlobal;
  return *G;
}

// Some abandoned heap has pages in its queue.
constinit std::atomic<bool> GOrphanWork{false};

// A segment went back to the system since the heap was last trimmed. Not the thread's own: the
// heap is the process's, and a thread handing its pool on at its end may no longer use its own
// variables.
constinit std::atomic<bool> GGaveBack{false};

TSegment* SegmentOf(const void* Block) {
  return reinterpret_cast<TSegment*>(reinterpret_cast<uintptr_t>(Block) & ~(SegmentSize - 1));
}

TPage* PageOf(TSegment* S, const void* Block) {
  return &S->Pages[(reinterpret_cast<uintptr_t>(Block) & (SegmentSize - 1)) >> PageShift];
}

// ---- Segments --------------------------------------------------------------------------------

constinit std::atomic<size_t> GMappedBytes{0};

char* MapSegment(bool Huge) {
  GMappedBytes.fetch_add(SegmentSize, std::memory_order_relaxed);
  void* Start = platform::MapAligned(SegmentSize);
  if (!Start) {
    GMappedBytes.fetch_sub(SegmentSize, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  // Fewer, larger pages make fresh memory cheaper to touch; a thread's first segment stays on
  // small ones, so that a small document touches little memory.
  if (Huge) platform::AdviseHugePages(Start, SegmentSize);
  return static_cast<char*>(Start);
}

void UnmapSegment(TSegment* S) {
  GMappedBytes.fetch_sub(SegmentSize, std::memory_order_relaxed);
  platform::UnmapAligned(S, SegmentSize);
}

void LinkWithRoom(THeap* H, TSegment* S) {
  S->Prev = nullptr;
  S->Next = H->WithRoom;
  if (S->Next) S->Next->Prev = S;
  H->WithRoom = S;
  S->WithRoom = true;
}

void UnlinkWithRoom(THeap* H, TSegment* S) {
  if (S->Prev) S->Prev->Next = S->Next;
  else H->WithRoom = S->Next;
  if (S->Next) S->Next->Prev = S->Prev;
  S->WithRoom = false;
}

// A segment for H: a kept one, or a new mapping.
TSegment* NewSegment(THeap* H) {
  TGlobal& G = Global();
  TSegment* S = nullptr;
  {
    const std::lock_guard<std::mutex> Guard(G.SegmentsLock);
    if ((S = G.Kept)) {
      G.Kept = S->Next;
      --G.KeptCount;
    }
  }
  if (!S) S = reinterpret_cast<TSegment*>(MapSegment(H->Segments > 0));
  ++H->Segments;
  S->Owner = H;
  S->FreePages = PagesPerSegment == 32 ? ~uint32_t{0} : (uint32_t{1} << PagesPerSegment) - 1;
  S->PagesInUse = 0;
  for (TPage& P : S->Pages) {
    P.Size = 0;
    P.Remote.store(0, std::memory_order_relaxed);
  }
  LinkWithRoom(H, S);
  return S;
}

// S has no page in use: keep it for the next document, or give it back to the system.
void ReleaseSegment(THeap* H, TSegment* S) {
  if (S->WithRoom) UnlinkWithRoom(H, S);
  TGlobal& G = Global();
  {
    const std::lock_guard<std::mutex> Guard(G.SegmentsLock);
    if (G.KeptCount < KeptSegments) {
      S->Owner = nullptr;
      S->Next = G.Kept;
      G.Kept = S;
      ++G.KeptCount;
      return;
    }
  }
  UnmapSegment(S);
  GGaveBack.store(true, std::memory_order_relaxed);
}

// ---- Pages -----------------------------------------------------------------------------------

void LinkAvail(THeap* H, TPage* P, size_t K) {
  P->Prev = nullptr;
  P->Next = H->Avail[K];
  if (P->Next) P->Next->Prev = P;
  H->Avail[K] = P;
  P->InAvail = true;
}

void UnlinkAvail(THeap* H, TPage* P, size_t K) {
  if (P->Prev) P->Prev->Next = P->Next;
  else H->Avail[K] = P->Next;
  if (P->Next) P->Next->Prev = P->Prev;
  P->InAvail = false;
}

// A page of H for blocks of Size bytes.
TPage* NewPage(THeap* H, size_t Size) {
  TSegment* S = H->WithRoom ? H->WithRoom : NewSegment(H);
  const unsigned Index = static_cast<unsigned>(std::countr_zero(S->FreePages));
  S->FreePages &= ~(uint32_t{1} << Index);
  ++S->PagesInUse;
  if (S->FreePages == 0) UnlinkWithRoom(H, S);
  TPage* P = &S->Pages[Index];
  char* const Start = reinterpret_cast<char*>(S) + (Index ? Index * PageSize : HeaderSize);
  char* const Limit = reinterpret_cast<char*>(S) + (Index + 1) * PageSize;
  P->Free = nullptr;
  P->Bump = Start;
  P->End = Start + static_cast<size_t>(Limit - Start) / Size * Size;
  P->Used = 0;
  P->Size = static_cast<uint16_t>(Size);
  P->Full = false;
  P->InAvail = false;
  return P;
}

// P, not current, holds no block in use and is in no queue: its segment gets it back.
void ReleasePage(THeap* H, TPage* P) {
  if (P->InAvail) UnlinkAvail(H, P, P->Size / Grain);
  P->Size = 0;
  TSegment* S = SegmentOf(P);
  S->FreePages |= uint32_t{1} << (P - S->Pages);
  if (!S->WithRoom) LinkWithRoom(H, S);
  if (--S->PagesInUse == 0) ReleaseSegment(H, S);
}

// Puts P where its state says, once blocks came back to it.
void Settle(THeap* H, TPage* P) {
  const size_t K = P->Size / Grain;
  if (H->Current[K] == P) return;  // the current page stays, even empty
  if (P->Used == 0 && !(P->Remote.load(std::memory_order_relaxed) & 1)) {
    ReleasePage(H, P);
    return;
  }
  if (P->Full) {
    P->Full = false;
    LinkAvail(H, P, K);
  }
}

// Takes the blocks of List, freed into P by other threads, back into P's free list.
void Reclaim(TPage* P, uintptr_t List) {
  auto* B = reinterpret_cast<TFreeBlock*>(List & ~uintptr_t{1});
  if (!B) return;
  uint32_t Count = 1;
  TFreeBlock* Last = B;
  for (; Last->Next; Last = Last->Next) ++Count;
  Last->Next = P->Free;
  P->Free = B;
  P->Used -= Count;
}

// Takes back what other threads freed into the pages of H's queue.
void ProcessQueue(THeap* H) {
  TPage* P = H->Queued.exchange(nullptr, std::memory_order_acquire);
  while (P) {
    // Read before the page leaves the queue: a free after that may queue it again.
    TPage* const Next = P->NextQueued;
    // Release as well: a thread that then sees the mark clear and queues the page again rewrites
    // NextQueued, and must do so only after the read above.
    Reclaim(P, P->Remote.exchange(0, std::memory_order_acq_rel));
    // Also when nothing came: the blocks may have been taken earlier (DrainPage) while the queue
    // mark kept the page from going back.
    Settle(H, P);
    P = Next;
  }
}

// Takes back what other threads freed into P, the current page, leaving its queue mark as it is.
void DrainPage(TPage* P) {
  uintptr_t List = P->Remote.load(std::memory_order_relaxed);
  while (!P->Remote.compare_exchange_weak(List, List & 1, std::memory_order_acquire, std::memory_order_relaxed)) {
  }
  Reclaim(P, List);
}

// ---- Heaps -----------------------------------------------------------------------------------

THeap* MakeHeap() {
  auto* H = static_cast<THeap*>(::operator new(sizeof(THeap)));
  for (size_t K = 0; K < Classes; ++K) {
    H->Current[K] = &GNoPage;
    H->Avail[K] = nullptr;
  }
  H->WithRoom = nullptr;
  H->Segments = 0;
  new (&H->Queued) std::atomic<TPage*>(nullptr);
  new (&H->Abandoned) std::atomic<bool>(false);
  H->NextAbandoned = nullptr;
  return H;
}

// Takes back what other threads freed into abandoned heaps, unless another thread is at it.
void ServeOrphans() {
  TGlobal& G = Global();
  const std::unique_lock<std::mutex> Guard(G.HeapsLock, std::try_to_lock);
  if (!Guard) return;
  GOrphanWork.store(false);
  for (THeap* H = G.Abandoned; H; H = H->NextAbandoned) {
    if (H->Queued.load()) ProcessQueue(H);
  }
}

void* Take(TPage* P) {
  ++P->Used;
  if (TFreeBlock* B = P->Free) {
    P->Free = B->Next;
    return B;
  }
  void* Block = P->Bump;
  P->Bump += P->Size;
  return Block;
}

// The slow way to a block of class K from H, whose current page for K has no room.
void* Refill(THeap* H, size_t K, bool MayServe) {
  if (MayServe && GOrphanWork.load(std::memory_order_relaxed)) ServeOrphans();
  if (H->Queued.load(std::memory_order_relaxed)) ProcessQueue(H);
  TPage* P = H->Current[K];
  if (P != &GNoPage) {
    if (P->Remote.load(std::memory_order_relaxed) > 1) DrainPage(P);
    if (P->Free || P->Bump != P->End) return Take(P);
    P->Full = true;
  }
  P = H->Avail[K];
  if (P) UnlinkAvail(H, P, K);
  else P = NewPage(H, K * Grain);
  H->Current[K] = P;
  void* Block = Take(P);
  // Blocks that other threads freed may have emptied segments of a large tree.
  detail::TrimAfterRelease();
  return Block;
}

// A block of class K from H, which this thread may use.
void* AllocateFrom(THeap* H, size_t K, bool MayServe) {
  TPage* P = H->Current[K];
  if (TFreeBlock* B = P->Free) [[likely]] {
    P->Free = B->Next;
    ++P->Used;
    // The next block of the list is wanted by the next allocation: fetch it while this one is
    // being filled, since a list left by a large tree's release walks through cold memory.
    __builtin_prefetch(B->Next, 1);
    return B;
  }
  if (P->Bump != P->End) {
    void* Block = P->Bump;
    P->Bump += P->Size;
    ++P->Used;
    return Block;
  }
  return Refill(H, K, MayServe);
}

// Hands the heap of a thread that is ending on. Where the thread's own variables are gone
// already, nothing of the thread runs the pool any more.
void HandOn(void* Heap, bool LocalsLive) noexcept {
  auto* const H = static_cast<THeap*>(Heap);
  if (LocalsLive) {
    GEnded = true;
    GHeap = nullptr;
  }
  ProcessQueue(H);
  // No page stays current, so that each goes back once empty, whoever takes back its blocks;
  // the empty ones go now, the others went as they emptied.
  for (size_t K = 1; K < Classes; ++K) {
    TPage* P = H->Current[K];
    if (P == &GNoPage) continue;
    H->Current[K] = &GNoPage;
    if (P->Used == 0 && !(P->Remote.load(std::memory_order_relaxed) & 1)) ReleasePage(H, P);
    else if (P->Free || P->Bump != P->End) LinkAvail(H, P, K);
    else P->Full = true;
  }
  TGlobal& G = Global();
  const std::lock_guard<std::mutex> Guard(G.HeapsLock);
  H->NextAbandoned = G.Abandoned;
  G.Abandoned = H;
  // Paired with the check in RemoteFree: a block freed into this heap from now on, or queued
  // before, is seen by one side or the other.
  H->Abandoned.store(true);
  if (H->Queued.load()) GOrphanWork.store(true);
}

// The heap of a thread that has none yet: an abandoned one taken over, or a new one.
THeap* AcquireHeap() {
  TGlobal& G = Global();
  THeap* H = nullptr;
  {
    const std::lock_guard<std::mutex> Guard(G.HeapsLock);
    if ((H = G.Abandoned)) {
      G.Abandoned = H->NextAbandoned;
      H->Abandoned.store(false);
    } else {
      H = MakeHeap();
    }
  }
  GHeap = H;
  platform::AtThreadEnd(&HandOn, H);
  ProcessQueue(H);
  return H;
}

void* AllocateSlow(size_t K) {
  if (!GEnded) return AllocateFrom(AcquireHeap(), K, true);
  // The thread is past its end: the shared heap serves it, one thread at a time.
  TGlobal& G = Global();
  const std::lock_guard<std::mutex> Guard(G.HeapsLock);
  if (!G.Shared) G.Shared = MakeHeap();
  return AllocateFrom(G.Shared, K, false);
}

// Block B of page P in segment S, freed by a thread that does not own S.
void RemoteFree(TSegment* S, TPage* P, TFreeBlock* B) {
  // The owner cannot give the segment up while this block is out, nor while the page is marked
  // queued, so the segment stays until the page is in the owner's queue.
  THeap* const Owner = S->Owner;
  // Acquire as well as release: when the mark was clear, the owner's last read of NextQueued
  // comes before the write below.
  uintptr_t Old = P->Remote.load(std::memory_order_relaxed);
  do {
    B->Next = reinterpret_cast<TFreeBlock*>(Old & ~uintptr_t{1});
  } while (!P->Remote.compare_exchange_weak(Old, reinterpret_cast<uintptr_t>(B) | 1, std::memory_order_acq_rel,
                                            std::memory_order_relaxed));
  if (Old & 1) return;  // queued already
  TPage* Head = Owner->Queued.load(std::memory_order_relaxed);
  do {
    P->NextQueued = Head;
  } while (!Owner->Queued.compare_exchange_weak(Head, P));
  if (Owner->Abandoned.load()) GOrphanWork.store(true);
}

#endif

}  // namespace

size_t detail::PoolMappedBytes() noexcept {
#if defined(BRAKOLIN_POOL_BYPASS)
  return 0;
#else
  return GMappedBytes.load(std::memory_order_relaxed);
#endif
}

void detail::TrimAfterRelease() noexcept {
#if !defined(BRAKOLIN_POOL_BYPASS)
  if (!GGaveBack.load(std::memory_order_relaxed) || !GGaveBack.exchange(false, std::memory_order_relaxed)) return;
  platform::TrimHeap();
#endif
}

void* TInterfacedObject::operator new(size_t Size) {
#if defined(BRAKOLIN_POOL_BYPASS)
  return ::operator new(Size);
#else
  if (Size > MaxPooled) return ::operator new(Size);
  const size_t K = (Size + Grain - 1) / Grain;
  if (THeap* H = GHeap) [[likely]]
    return AllocateFrom(H, K, true);
  return AllocateSlow(K);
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
  auto* B = static_cast<TFreeBlock*>(Block);
  TSegment* S = SegmentOf(B);
  TPage* P = PageOf(S, B);
  THeap* H = GHeap;
  if (S->Owner == H) [[likely]] {
    B->Next = P->Free;
    P->Free = B;
    if (--P->Used == 0 || P->Full) [[unlikely]]
      Settle(H, P);
    return;
  }
  RemoteFree(S, P, B);
#endif
}

}  // namespace brakolin
