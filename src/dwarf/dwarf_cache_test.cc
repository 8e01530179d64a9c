/*
 * Checks the cache of loaded images and the opened context that each image keeps. The cache tests
 * insert tiny tagged images and look at which handles survive, that an evicted image lives on for
 * its holder, and that the bytes are shared. The LoadedImage tests go through with_context and use
 * release_idle_context as the probe: it answers true only when there was an idle context to
 * release.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "dwarf/dwarf_state.h"
#include "testing/elf_builder.h"

namespace celqor {
namespace {

// A one-byte image whose content is its tag. It is no ELF file, which is enough here because the
// tests that use it never open it.
ImageBytes image(uint8_t tag) { return std::make_shared<const std::vector<uint8_t>>(1, tag); }

// Operations: 'i' inserts (image tagged with the next load number), 'g<n>' gets handle n.
struct Case {
  const char* name;
  std::vector<std::string> ops;
  std::vector<uint64_t> cached;  // handles found afterwards
  std::vector<uint64_t> gone;    // handles not found afterwards
};

class DwarfCacheTest : public ::testing::TestWithParam<Case> {};

TEST_P(DwarfCacheTest, KeepsTheMostRecentlyUsed) {
  const Case& c = GetParam();
  DwarfCache cache;
  uint64_t loads = 0;
  for (const std::string& op : c.ops) {
    if (op == "i") {
      ++loads;
      // Handles count up from 1 with each insert, so the load number serves as both the expected
      // handle and the image's tag.
      EXPECT_EQ(cache.insert(image(static_cast<uint8_t>(loads))), loads);
    } else {
      (void)cache.get(std::stoull(op.substr(1)));
    }
  }
  EXPECT_LE(cache.size(), DwarfCache::kCapacity);
  // Probing changes the order, so probe the expected-gone ones first.
  for (uint64_t h : c.gone) EXPECT_EQ(cache.get(h), nullptr) << h;
  for (uint64_t h : c.cached) {
    auto loaded = cache.get(h);
    ASSERT_NE(loaded, nullptr) << h;
    EXPECT_EQ((*loaded->bytes())[0], h);  // the image stored under that handle
  }
}

// The rows assume a capacity of four. In a_lookup_saves_an_image, g1 makes 1 the most recently
// used, so the fifth load evicts 2 instead. Handle 9 was never given out, so g9 leaves the order
// alone and 1 goes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DwarfCacheTest,
    ::testing::Values(
        Case{"five_loads_evict_the_first", {"i", "i", "i", "i", "i"}, {2, 3, 4, 5}, {1}},
        Case{"a_lookup_saves_an_image", {"i", "i", "i", "i", "g1", "i"}, {1, 3, 4, 5}, {2}},
        Case{"failed_lookup_changes_nothing", {"i", "i", "i", "i", "g9", "i"}, {2, 3, 4, 5}, {1}},
        Case{"handle_zero_and_future_never_found", {"i"}, {1}, {0, 2, 3}},
        Case{"empty_cache", {}, {}, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DwarfCache, EvictedImageStaysAliveForItsHolder) {
  DwarfCache cache;
  const uint64_t first = cache.insert(image(7));
  std::shared_ptr<LoadedImage> held = cache.get(first);
  // Four more loads fill the cache and push out the first image; `held` then keeps it alive.
  for (int i = 0; i < 4; ++i) cache.insert(image(0));
  EXPECT_EQ(cache.get(first), nullptr);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ((*held->bytes())[0], 7);
}

TEST(DwarfCache, LookupSharesTheBufferWithoutCopying) {
  DwarfCache cache;
  auto bytes = image(3);
  const uint64_t h = cache.insert(bytes);
  EXPECT_EQ(cache.get(h)->bytes().get(), bytes.get());
}

ImageBytes elf_image() {
  return std::make_shared<const std::vector<uint8_t>>(
      testing_elf::ElfBuilder()
          .section(testing_elf::Section{".text", 1, 6, std::vector<uint8_t>(32, 0)})
          .symbol({"main", 0x10, 4, 2, 1, 1})
          .build());
}

// Answers the architecture the work saw.
Result<std::string> architecture(LoadedImage& image) {
  // The architecture is copied into a string, so the answer does not depend on the file once the
  // work has returned.
  return image.with_context(
      {}, [](const ElfFile& file, DebugContext*) { return std::string(file.architecture()); });
}

TEST(LoadedImage, KeepsTheOpenedImageUntilReleased) {
  LoadedImage image(elf_image());
  EXPECT_FALSE(image.release_idle_context());  // nothing opened yet
  // The second round shows that a released image can be opened again.
  for (int round = 0; round < 2; ++round) {
    auto first = architecture(image);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(*first, "X86_64");
    EXPECT_EQ(*architecture(image), "X86_64");
    EXPECT_TRUE(image.release_idle_context());
    EXPECT_FALSE(image.release_idle_context());
  }
}

TEST(LoadedImage, FailedOpenKeepsNothing) {
  LoadedImage image(std::make_shared<const std::vector<uint8_t>>(4, 0));
  // Trying twice shows that a failed open leaves no half-opened state behind: the error is the
  // same each time.
  for (int round = 0; round < 2; ++round) {
    auto answer = architecture(image);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Unsupported ELF file: file is too small to be an ELF image");
    EXPECT_FALSE(image.release_idle_context());
  }
}

TEST(LoadedImage, ContextInUseIsNotReleased) {
  LoadedImage image(elf_image());
  // Starts as true so that the test fails if the work never runs.
  bool released_while_used = true;
  auto answer = image.with_context({}, [&](const ElfFile&, DebugContext*) {
    // The join inside the work keeps the context in use until the other thread has its answer.
    // release_idle_context must therefore answer at once: if it waited for the context, neither
    // thread could go on.
    std::thread other([&] { released_while_used = image.release_idle_context(); });
    other.join();
    return 0;
  });
  ASSERT_TRUE(answer.ok());
  EXPECT_FALSE(released_while_used);
  EXPECT_TRUE(image.release_idle_context());
}

TEST(LoadedImage, WorkThatThrowsDropsTheContext) {
  LoadedImage image(elf_image());
  EXPECT_THROW(
      (void)image.with_context(
          {}, [](const ElfFile&, DebugContext*) -> int { throw std::runtime_error("failed"); }),
      std::runtime_error);
  // The context was dropped with the exception, so nothing is left to release, and the next use
  // opens the image afresh.
  EXPECT_FALSE(image.release_idle_context());
  EXPECT_EQ(*architecture(image), "X86_64");
}

}  // namespace
}  // namespace celqor
