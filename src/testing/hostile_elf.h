#pragma once

// Crafted ELF images for tests, benchmarks and fuzzer seeds: small files that ask the analysis for
// unbounded work (names that demangle to gigabytes, compressed sections that expand without end,
// DWARF data that costs its reader many times its size). Each is a few kilobytes however large
// the work it asks for: compressed streams are produced piece by piece, never held expanded.
// Header only; its users link libzstd.

#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/elf_builder.h"

namespace celqor::testing_elf {

constexpr uint64_t kShfCompressedFlag = 0x800;

// The zstd stream of `size` copies of `byte`, made from a 1 MiB piece fed over and over.
inline std::vector<uint8_t> zstd_of_repeated(uint8_t byte, uint64_t size) {
  ZSTD_CCtx* ctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(ctx, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setPledgedSrcSize(ctx, size);
  const std::vector<uint8_t> piece(1 << 20, byte);
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(ZSTD_CStreamOutSize());
  uint64_t fed = 0;
  bool done = false;
  while (!done) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - fed));
    fed += n;
    const bool last = fed == size;
    ZSTD_inBuffer in{piece.data(), n, 0};
    do {
      ZSTD_outBuffer dst{buffer.data(), buffer.size(), 0};
      const size_t left = ZSTD_compressStream2(ctx, &dst, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(dst.pos));
      done = last && left == 0;
    } while (in.pos < in.size || (last && !done));
  }
  ZSTD_freeCCtx(ctx);
  return out;
}

// An ELF64 compression header (zstd) declaring `declared` bytes, followed by `stream`.
inline std::vector<uint8_t> zstd_chdr(uint64_t declared, const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out;
  ElfBuilder le;
  le.put(out, 2, 4);  // ELFCOMPRESS_ZSTD
  le.put(out, 0, 4);
  le.put(out, declared, 8);
  le.put(out, 1, 8);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// A compressed section of `size` zero bytes.
inline Section zero_bomb(std::string name, uint64_t size) {
  return Section{std::move(name), 1, kShfCompressedFlag,
                 zstd_chdr(size, zstd_of_repeated(0, size))};
}

inline Section text_section() { return Section{".text", 1, 0x6, std::vector<uint8_t>(64, 0x90)}; }

// Names whose demangled form grows exponentially with their length.
//
// C++: f(b<a, a>, b<b<a, a>, b<a, a>>, ...), each parameter the template b over the one before it
// twice, named by substitution: every 10 bytes of name double the demangled form.
inline std::string nested_substitutions(int levels) {
  auto substitution = [](int index) {  // S0_ .. SZ_, S10_ ..: the (index + 2)-th candidate
    std::string digits;
    for (int n = index;; n /= 36) {
      digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36]);
      if (n < 36) break;
    }
    return "S" + digits + "_";
  };
  std::string out = "_Z1f1bI1aS0_E";  // S_ is b, S0_ is a, S1_ is b<a, a>
  for (int k = 1; k < levels; ++k) out += "S_I" + substitution(k) + substitution(k) + "E";
  return out;
}

// Rust v0: X<X, X> with X the path one level down, named by back-reference: every 7 bytes of name
// triple the demangled form.
inline std::string nested_backrefs(int levels) {
  auto base62 = [](int n) {
    if (n == 0) return std::string("_");
    std::string digits;
    for (int v = n - 1;; v /= 62) {
      digits.insert(digits.begin(),
                    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 62]);
      if (v < 62) break;
    }
    return digits + "_";
  };
  std::string out = "_R" + std::string(levels, 'I') + "C1a";
  for (int j = 1; j <= levels; ++j) {
    std::string inner = "B";  // not `"B" + ...`: a GCC 12 -Wrestrict false positive at -O3
    inner += base62(levels - j + 1);
    out += inner + inner + "E";
  }
  return out;
}

// An x86-64 image with one function per name, at 0x10, 0x20, ...
inline std::vector<uint8_t> image_with_functions(const std::vector<std::string>& names) {
  ElfBuilder builder;
  builder.section(text_section());
  uint64_t address = 0x10;
  for (const std::string& name : names) {
    builder.symbol(Symbol{name, address, 4});
    address += 0x10;
  }
  return builder.build();
}

// DWARF of one compile unit covering 0x0..0x1000 whose only content is `entries` childless
// subprogram entries of one byte each: cheap to store, `entries` records for the reader. The
// abbreviation table and the unit.
inline std::vector<uint8_t> one_byte_entries_abbrev() {
  return {1, 0x11, 1, 0x11, 0x01, 0x12, 0x06, 0, 0,  // compile unit: low_pc addr, high_pc data4
          2, 0x2e, 0, 0,    0,                       // subprogram, no attributes
          0};
}

inline std::vector<uint8_t> one_byte_entries_unit_header(uint64_t entries) {
  const uint64_t length = 2 + 4 + 1 + (1 + 8 + 4) + entries + 1;
  std::vector<uint8_t> out;
  ElfBuilder le;
  le.put(out, length, 4);
  le.put(out, 4, 2);  // version
  le.put(out, 0, 4);  // abbreviation offset
  out.push_back(8);   // address size
  out.push_back(1);   // the unit entry
  le.put(out, 0, 8);
  le.put(out, 0x1000, 4);
  return out;
}

// The image with that DWARF: .debug_info zstd-compressed, streamed so that it is never held
// expanded here.
inline std::vector<uint8_t> dense_entries_image(uint64_t entries) {
  std::vector<uint8_t> head = one_byte_entries_unit_header(entries);
  // The stream: the header, `entries` bytes of 2, the closing null entry. zstd concatenates
  // frames, so three frames make one stream.
  std::vector<uint8_t> stream(ZSTD_compressBound(head.size()));
  stream.resize(ZSTD_compress(stream.data(), stream.size(), head.data(), head.size(), 3));
  const std::vector<uint8_t> body = zstd_of_repeated(2, entries);
  stream.insert(stream.end(), body.begin(), body.end());
  const std::vector<uint8_t> tail = {0};
  std::vector<uint8_t> end(ZSTD_compressBound(1));
  end.resize(ZSTD_compress(end.data(), end.size(), tail.data(), 1, 3));
  stream.insert(stream.end(), end.begin(), end.end());
  const uint64_t size = head.size() + entries + 1;
  return ElfBuilder()
      .section(text_section())
      .section(Section{".debug_abbrev", 1, 0, one_byte_entries_abbrev()})
      .section(Section{".debug_info", 1, kShfCompressedFlag, zstd_chdr(size, stream)})
      .symbol(Symbol{"main", 0x10, 4})
      .build();
}

}  // namespace celqor::testing_elf
