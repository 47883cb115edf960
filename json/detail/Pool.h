// What the block pool offers the rest of the engine beyond operator new and delete.
#pragma once

#include <cstddef>

namespace brakolin::detail {

// Memory the pool keeps for the next document once a larger one is released.
inline constexpr size_t PoolKeptBytes = size_t{32} << 20;

// Memory the pool holds from the system, in bytes: 0 where counted objects come from the general
// heap instead (under AddressSanitizer).
size_t PoolMappedBytes() noexcept;

// Once the pool has given memory back to the system, on any thread, gives back what the heap
// holds free as well: a large tree's strings and lists leave much of it, which the heap would
// otherwise keep. Called where a release is complete.
void TrimAfterRelease() noexcept;

}  // namespace brakolin::detail
