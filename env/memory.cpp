/*
 * Wraps malloc so that running out of memory ends the program, and carves small blocks from
 * 2048-byte pools whose current position and remaining bytes live in file-level state.
 */
#include "env/memory.h"

#include <cstdio>
#include <cstdlib>

#include "env/exit_hook.h"

namespace vek {
namespace {
constexpr std::size_t POOL_SIZE = 2048;
constexpr std::size_t POOL_HEADER = 4;  // skipped at the start of every pool
constexpr std::size_t SMALL_LIMIT = 256;

char* pool = nullptr;
std::size_t pool_left = 0;
int pools_taken = 0;
}  // namespace

void* dosmalloc(int size) {
  // A size of zero or less asks for one byte, so a usable pointer is still returned.
  void* p = std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1);
  if (!p) {
    std::fprintf(stderr, "No memory in dosmalloc\nWanted %d\n", size);
    std::exit(1);
  }
  return p;
}

void dosfree(void* block) {
  if (!block) {
    std::fputs("dosfree given a NULL pointer!\n", stderr);
    std::exit(1);
  }
  std::free(block);
}

void* pmalloc(std::size_t size) {
  // A block over 256 bytes comes straight from malloc, and a null result is returned as is.
  if (size > SMALL_LIMIT) return std::malloc(size);
  if (size > pool_left) {
    char* fresh = static_cast<char*>(std::malloc(POOL_SIZE));
    if (!fresh) {
      std::fprintf(stderr, "\n\r\n\rCouldn't malloc %d bytes!!\n\r\n\r",
                   static_cast<int>(POOL_SIZE));
      normal_exit(1);
    }
    pool = fresh + POOL_HEADER;
    pool_left = POOL_SIZE - POOL_HEADER;
    ++pools_taken;
  }
  // Rounds up to a multiple of 4, so a 5-byte request uses 8 bytes of the pool.
  std::size_t rounded = (size + 3) & ~static_cast<std::size_t>(3);
  void* p = pool;
  pool += rounded;
  pool_left = rounded > pool_left ? 0 : pool_left - rounded;
  return p;
}

PoolStats pmalloc_stats() {
  return {pools_taken, pool_left};
}

}  // namespace vek
