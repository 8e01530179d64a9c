// make_hostile_inputs OUT_DIR [--large]
// Writes the crafted ELF images of the hostile-input checks into OUT_DIR (each a few hundred KB at
// most, however much work it asks for). With --large, also the plain (uncompressed) 60 MB image of
// one-byte DWARF entries for the benchmark.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dwarf/debug_context.h"
#include "testing/hostile_elf.h"

namespace {

using namespace celqor::testing_elf;

void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_hostile_inputs OUT_DIR [--large]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const bool large = argc > 2 && std::string(argv[2]) == "--large";
  std::filesystem::create_directories(dir);

  // Three names of about 220 bytes that demangle to 12 MB, 25 MB and some 10^14 bytes.
  write(dir / "demangle_bombs.elf",
        image_with_functions({nested_substitutions(21), nested_substitutions(22),
                              nested_backrefs(30), "_Z3fooi", "main"}));

  // Every DWARF section compressed, each declaring 1 GiB of zeros (one stream, used 16 times).
  {
    const std::vector<uint8_t> chdr =
        zstd_chdr(uint64_t{1} << 30, zstd_of_repeated(0, uint64_t{1} << 30));
    ElfBuilder builder;
    builder.section(text_section());
    for (const std::string& name : celqor::debug_section_names()) {
      builder.section(Section{name, 1, kShfCompressedFlag, chdr});
    }
    builder.symbol(Symbol{"main", 0x10, 4});
    write(dir / "compressed_bomb.elf", builder.build());
  }

  // A bomb in the unused name index only, within the image's budget: 400 MiB of zeros.
  write(dir / "names_bomb.elf", ElfBuilder()
                                    .section(text_section())
                                    .section(zero_bomb(".debug_names", uint64_t{400} << 20))
                                    .symbol(Symbol{"main", 0x10, 4})
                                    .build());

  // 256 MiB of one-byte DWARF entries in a compressed .debug_info.
  write(dir / "dwarf_amplification.elf", dense_entries_image(uint64_t{256} << 20));
  // The same on a scale that fits a small budget.
  write(dir / "dwarf_small_dense.elf", dense_entries_image(uint64_t{1} << 20));
  // Needs more than half of the budget under the checks' limit (256 MiB): two of its DWARF
  // contexts never fit at once.
  write(dir / "dwarf_half_budget.elf", dense_entries_image(uint64_t{3} << 20));

  // Compact forms for the fuzzers' seed corpora: sections that only declare their size (refused
  // before any decompression) and a name-index bomb of 16 MiB.
  {
    ElfBuilder builder;
    builder.section(text_section());
    for (const std::string& name : celqor::debug_section_names()) {
      builder.section(
          Section{name, 1, kShfCompressedFlag, zstd_chdr(uint64_t{1} << 30, {0x28, 0xb5})});
    }
    builder.symbol(Symbol{"main", 0x10, 4});
    write(dir / "compressed_bomb_declared.elf", builder.build());
  }
  write(dir / "names_bomb_small.elf", ElfBuilder()
                                          .section(text_section())
                                          .section(zero_bomb(".debug_names", uint64_t{16} << 20))
                                          .symbol(Symbol{"main", 0x10, 4})
                                          .build());

  if (large) {
    // 60 MB of one-byte entries stored plain.
    const uint64_t entries = 60'000'000;
    std::vector<uint8_t> info = one_byte_entries_unit_header(entries);
    info.resize(info.size() + entries, 2);
    info.push_back(0);
    write(dir / "dense_entries_plain.elf",
          ElfBuilder()
              .section(text_section())
              .section(Section{".debug_abbrev", 1, 0, one_byte_entries_abbrev()})
              .section(Section{".debug_info", 1, 0, std::move(info)})
              .symbol(Symbol{"main", 0x10, 4})
              .build());
  }
  return 0;
}
