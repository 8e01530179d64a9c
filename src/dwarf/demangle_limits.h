#pragma once

#include <cstddef>
#include <cstdint>

namespace celqor {

// Names longer than this are not demangled (answered as not demangling). The C++ demangler
// recurses once per nesting level of the name, so a crafted name of some 60 KiB exhausts an 8 MiB
// thread stack; real names stay far shorter.
inline constexpr size_t kMaxDemangleLength = 8192;

// The longest demangled name answered. Substitutions (C++) and back-references (Rust v0) let a
// short name stand for an exponentially long one: a few hundred bytes can spell gigabytes. A name
// whose demangled form would be longer is treated as not demangling. Before anything is printed,
// the parsed name's printed length is bounded from above; a name whose bound exceeds
// kMaxDemangleWork is not printed at all, so neither time nor memory grows with the output a
// crafted name asks for.
inline constexpr size_t kMaxDemangledLength = size_t{64} << 10;
inline constexpr uint64_t kMaxDemangleWork = uint64_t{1} << 20;

}  // namespace celqor
