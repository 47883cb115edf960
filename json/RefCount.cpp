// Freeing of counted objects without recursion over the depth of a tree.
#include <cstdlib>

#include "json/JSONCore.h"
#include "json/detail/Pool.h"

namespace brakolin {

namespace {

// Objects whose last reference went while another object of this thread was being freed.
// Kept trivially destructible so that it is usable at any point of thread or program shutdown;
// the heap part exists only while a cascade runs.
struct TPendingList {
  static constexpr size_t InlineSize = 64;
  bool Draining;
  size_t Size;
  size_t HeapCapacity;
  const TInterfacedObject** Heap;
  const TInterfacedObject* Inline[InlineSize];

  bool Push(const TInterfacedObject* Obj) noexcept {
    if (Size < InlineSize) {
      Inline[Size++] = Obj;
      return true;
    }
    const size_t At = Size - InlineSize;
    if (At == HeapCapacity) {
      const size_t NewCapacity = HeapCapacity ? HeapCapacity * 2 : 256;
      void* Grown = std::realloc(Heap, NewCapacity * sizeof(*Heap));
      if (!Grown) return false;
      Heap = static_cast<const TInterfacedObject**>(Grown);
      HeapCapacity = NewCapacity;
    }
    Heap[At] = Obj;
    ++Size;
    return true;
  }

  const TInterfacedObject* Pop() noexcept {
    --Size;
    return Size < InlineSize ? Inline[Size] : Heap[Size - InlineSize];
  }
};

thread_local TPendingList GPending;

}  // namespace

void TInterfacedObject::ReleaseLast(const TInterfacedObject* Obj) noexcept {
  TPendingList& Pending = GPending;
  if (Pending.Draining) {
    // A destructor further up this thread's stack is freeing a parent: queue instead of nesting.
    // Without memory for the queue, freeing at once is still correct, only not flat.
    if (!Pending.Push(Obj)) delete Obj;
    return;
  }
  Pending.Draining = true;
  delete Obj;
  while (Pending.Size > 0) delete Pending.Pop();
  Pending.Draining = false;
  std::free(Pending.Heap);
  Pending.Heap = nullptr;
  Pending.HeapCapacity = 0;
  detail::TrimAfterRelease();
}

}  // namespace brakolin
