// Memory wrappers that end the program with a message when memory runs out,
// and a pool for many small blocks that live until the program ends.
#pragma once
#include <cstddef>

namespace vek {

// A block of `size` usable bytes (a 16-bit signed count); on exhaustion
// writes "No memory in dosmalloc\nWanted %d\n" and exits with status 1.
void* dosmalloc(int size);
// Releases a dosmalloc block; a null pointer is fatal.
void dosfree(void* block);
// Small blocks (<= 256 bytes) come from 2048-byte pools and are never freed.
void* pmalloc(std::size_t size);

struct PoolStats {
  int pools_taken;   // pools of 2048 bytes taken so far
  std::size_t left;  // bytes left in the current pool
};
PoolStats pmalloc_stats();

}  // namespace vek
