#pragma once

// What the demanglers of the C++ and Rust v0 schemes share; for their sources alone.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "dwarf/demangle_limits.h"

namespace celqor {

// Frees a buffer LLVM's demanglers answer (from malloc).
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// Sum and product of printed-length bounds, capped at kMaxDemangleWork + 1: a name bounded beyond
// kMaxDemangleWork is never printed, so how far beyond does not matter.
inline uint64_t saturating_add(uint64_t a, uint64_t b) {
  const uint64_t cap = kMaxDemangleWork + 1;
  return a >= cap || b >= cap || a + b >= cap ? cap : a + b;
}

inline uint64_t saturating_mul(uint64_t a, uint64_t b) {
  const uint64_t cap = kMaxDemangleWork + 1;
  if (a == 0 || b == 0) return 0;
  return a >= cap || b >= cap || a > cap / b ? cap : std::min(cap, a * b);
}

}  // namespace celqor
