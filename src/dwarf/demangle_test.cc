/*
 * Checks the demanglers with tables of symbols and expected text, then with names built to strain
 * them. The tables cover the legacy Rust scheme alone, the Rust-then-C++ order of demangle_any,
 * and the choice by unit language. The built names stay within the input limit, but the larger
 * ones would print far too much, so it is the bound on the output that has to refuse them. A
 * separate test pins what small built names spell, which shows how the larger ones grow.
 */
#include "dwarf/demangle.h"

#include <gtest/gtest.h>

#include "testing/hostile_elf.h"

namespace celqor {
namespace {

using testing_elf::nested_backrefs;
using testing_elf::nested_substitutions;

// One row of a symbol table. `name` becomes the suffix of the generated test's name, so it must be
// unique within its suite and hold only letters, digits and underscores; an `expected` of nullopt
// means the symbol must be refused.
struct Case {
  const char* name;
  const char* symbol;
  std::optional<std::string> expected;
};

class RustLegacyTest : public ::testing::TestWithParam<Case> {};

TEST_P(RustLegacyTest, DemanglesTheShortForm) {
  EXPECT_EQ(demangle_rust_legacy(GetParam().symbol), GetParam().expected);
}

// Each path component follows its length in decimal: 17h0123456789abcdef is an h and 16 hex
// digits, the hash that the short form drops. A changed component needs its length recounted,
// escapes included: _$u7b$$u7b$closure$u7d$$u7d$.1 is 1 + 10 + 7 + 10 + 2 = 30 bytes. Otherwise
// the row fails on its length and no longer tests what its name says, as short_hash (15 digits)
// and length_past_end (99) do on purpose.
INSTANTIATE_TEST_SUITE_P(
    Symbols, RustLegacyTest,
    ::testing::Values(
        Case{"plain_path", "_ZN4core3fmt5write17h0123456789abcdefE", "core::fmt::write"},
        Case{"macos_prefix", "__ZN3std2io5stdio6_print17h0123456789abcdefE",
             "std::io::stdio::_print"},
        Case{"without_underscore", "ZN3foo3bar17h0123456789abcdefE", "foo::bar"},
        Case{"trait_impl_escapes",
             "_ZN66_$LT$alloc..vec..Vec$LT$T$GT$$u20$as$u20$core..ops..drop..Drop$GT$"
             "4drop17h1f2e3d4c5b6a7988E",
             "<alloc::vec::Vec<T> as core::ops::drop::Drop>::drop"},
        Case{"all_named_escapes", "_ZN23$SP$$BP$$RF$$LP$$RP$$C$3foo17h0123456789abcdefE",
             "@*&(),::foo"},
        Case{"closure_and_single_dot",
             "_ZN3foo30_$u7b$$u7b$closure$u7d$$u7d$.117h0123456789abcdefE", "foo::{{closure}}.1"},
        Case{"unknown_escape_kept", "_ZN3foo8$XX$tail17h0123456789abcdefE", "foo::$XX$tail"},
        Case{"control_code_escape_kept", "_ZN3foo5$u1$x17h0123456789abcdefE", "foo::$u1$x"},
        Case{"unicode_escape", "_ZN3foo7$u2603$17h0123456789abcdefE", "foo::\xe2\x98\x83"},
        // Not of the scheme: no hash, a hash of the wrong length, a C++ nested name, junk.
        Case{"no_hash", "_ZN3foo3barE", std::nullopt},
        Case{"short_hash", "_ZN3foo3bar16h0123456789abcdeE", std::nullopt},
        Case{"hash_alone", "_ZN17h0123456789abcdefE", std::nullopt},
        Case{"cpp_method", "_ZN2fw6Filter4stepEi", std::nullopt},
        Case{"length_past_end", "_ZN3foo99bar17h0123456789abcdefE", std::nullopt},
        Case{"missing_terminator", "_ZN3foo17h0123456789abcdef", std::nullopt},
        Case{"trailing_bytes", "_ZN3foo17h0123456789abcdefEx", std::nullopt},
        Case{"non_ascii", "_ZN4f\xc3\xa9o17h0123456789abcdefE", std::nullopt},
        Case{"plain_c", "main", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class DemangleAnyTest : public ::testing::TestWithParam<Case> {};

TEST_P(DemangleAnyTest, RustFirstThenCpp) {
  EXPECT_EQ(demangle_any(GetParam().symbol), GetParam().expected);
}

// The rust_legacy row guards the order: tried as C++ first, it would come out with its hash as a
// last component. broken_cpp announces three characters and has two, so both schemes must refuse
// it.
INSTANTIATE_TEST_SUITE_P(
    Symbols, DemangleAnyTest,
    ::testing::Values(
        Case{"cpp_function", "_Z3fooi", "foo(int)"},
        Case{"cpp_nested", "_ZN2fw6Filter4stepEi", "fw::Filter::step(int)"},
        Case{"cpp_template", "_ZN2fw9clamp_sumIiEET_S1_S1_", "int fw::clamp_sum<int>(int, int)"},
        Case{"rust_legacy", "_ZN4core3fmt5write17h0123456789abcdefE", "core::fmt::write"},
        Case{"rust_v0", "_RNvCs1234_7mycrate3foo", "mycrate::foo"},
        Case{"rust_v0_nested", "_RNvNtCs1234_7mycrate3sub3bar", "mycrate::sub::bar"},
        Case{"plain_c", "main", std::nullopt}, Case{"broken_cpp", "_Z3fo", std::nullopt},
        Case{"broken_v0", "_RNvC", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Demangle, OverlongNamesAreNotDemangled) {
  // 60,000 nested const qualifiers: deep enough to exhaust a thread's stack in the demangler.
  const std::string deep = "_Z1f" + std::string(60000, 'K') + "iv";
  // The name is 60,006 bytes, well over the limit of 8192. The length has to be checked before
  // parsing starts, since the parser's recursion is what exhausts the stack; a failure here may
  // therefore be a crash and not a mismatch.
  EXPECT_EQ(demangle_cpp(deep), std::nullopt);
  EXPECT_EQ(demangle_any(deep), std::nullopt);
  // At the limit a long but ordinary name still demangles.
  std::string nested = "_ZN";
  while (nested.size() + 8 < kMaxDemangleLength) nested += "4abcd";
  // The loop adds 5 bytes at a time to the first 3 and stops at 3 + 5 * 1637 = 8188, so the
  // finished name has 8190 bytes, just inside the limit.
  nested += "Ev";
  ASSERT_LE(nested.size(), kMaxDemangleLength);
  EXPECT_TRUE(demangle_cpp(nested).has_value());
}

// A generated name and whether it should still demangle. The symbol is an owned string because the
// generators build it at run time.
struct BombCase {
  const char* name;
  std::string symbol;
  bool demangles;  // false: too long once demangled, answered as not demangling
};

class DemangleBombs : public ::testing::TestWithParam<BombCase> {};

TEST_P(DemangleBombs, OutputIsBounded) {
  const BombCase& c = GetParam();
  // Were the name too long as input, it would be refused for that reason and the case would say
  // nothing about the output.
  ASSERT_LE(c.symbol.size(), kMaxDemangleLength);
  const auto any = demangle_any(c.symbol);
  EXPECT_EQ(any.has_value(), c.demangles) << (any ? any->size() : 0);
  if (any) {
    EXPECT_LE(any->size(), kMaxDemangledLength);
  }
  // Inside a unit of either language the name is then used as it reads.
  const NameLanguage language =
      c.symbol.starts_with("_R") ? NameLanguage::kRust : NameLanguage::kCpp;
  // The two sides are opposites: a refused name must come back exactly as it was, and a demangled
  // one must differ from its symbol.
  EXPECT_EQ(demangle_for_language(c.symbol, language) == c.symbol, !c.demangles);
  // What the bound promises holds for the names that do demangle.
  const auto bound = c.symbol.starts_with("_R") ? rust_v0_demangled_length_bound(c.symbol)
                                                : itanium_demangled_length_bound(c.symbol);
  // The bound must exist for refused names too. It shows that they parse, so that they are refused
  // for their printed length and not as malformed.
  ASSERT_TRUE(bound.has_value());
  if (any) {
    // A bound below the real length could let a name through to printing that should have been
    // stopped, so it may be too high but not too low.
    EXPECT_GE(*bound, any->size());
  }
}

// The pairs just under and just over the limit pin where refusal begins: one more level of nesting
// roughly doubles the text. The astronomic C++ name would need a length beyond 64 bits, where a
// sum that wrapped round could pass for a short name.
INSTANTIATE_TEST_SUITE_P(
    Names, DemangleBombs,
    ::testing::Values(BombCase{"cpp_small", nested_substitutions(4), true},
                      BombCase{"cpp_just_under_the_limit", nested_substitutions(12), true},
                      BombCase{"cpp_just_over_the_limit", nested_substitutions(13), false},
                      // 220 bytes that would print some 12 MB, and 700 that would print 10^200.
                      BombCase{"cpp_220_bytes", nested_substitutions(21), false},
                      BombCase{"cpp_astronomic", nested_substitutions(70), false},
                      BombCase{"rust_small", nested_backrefs(3), true},
                      BombCase{"rust_just_under_the_limit", nested_backrefs(9), true},
                      BombCase{"rust_just_over_the_limit", nested_backrefs(10), false},
                      BombCase{"rust_astronomic", nested_backrefs(200), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each C++ argument holds the one before it twice, plus 5 characters of its own: the three here
// print 7, 19 and 43 characters. That doubling is what the sizes in the table above rely on, so a
// change to a generator should show up here first.
TEST(DemangleBombs, GeneratorsSpellWhatTheySay) {
  EXPECT_EQ(demangle_cpp(nested_substitutions(3)),
            "f(b<a, a>, b<b<a, a>, b<a, a>>, b<b<b<a, a>, b<a, a>>, b<b<a, a>, b<a, a>>>)");
  EXPECT_EQ(demangle_rust(nested_backrefs(2)), "a::<a, a>::<a<a, a>, a<a, a>>");
}

TEST(DemangleForLanguage, FollowsTheUnitLanguage) {
  struct LangCase {
    NameLanguage language;
    const char* symbol;
    const char* expected;
  };
  // The same legacy symbol appears under C++ and under Rust, and only Rust drops the hash. _Z3fooi
  // in a Rust unit stays as it is, because a known language is not followed by a try at the other
  // scheme; just kUnknown tries both.
  for (const LangCase& c : {
           LangCase{NameLanguage::kCpp, "_Z3fooi", "foo(int)"},
           LangCase{NameLanguage::kCpp, "_ZN4core3fmt5write17h0123456789abcdefE",
                    "core::fmt::write::h0123456789abcdef"},
           LangCase{NameLanguage::kRust, "_ZN4core3fmt5write17h0123456789abcdefE",
                    "core::fmt::write"},
           LangCase{NameLanguage::kRust, "_Z3fooi", "_Z3fooi"},
           LangCase{NameLanguage::kUnknown, "_Z3fooi", "foo(int)"},
           LangCase{NameLanguage::kUnknown, "_RNvCs1234_7mycrate3foo", "mycrate::foo"},
           LangCase{NameLanguage::kOther, "_Z3fooi", "_Z3fooi"},
       }) {
    EXPECT_EQ(demangle_for_language(c.symbol, c.language), c.expected) << c.symbol;
  }
}

TEST(DemangleForLanguage, LanguageCodes) {
  // These are the codes listed in the switch of name_language_of. One missing there falls to the
  // default, kOther, and the names of its units would be left mangled.
  for (uint64_t cpp : {0x04, 0x19, 0x1a, 0x21, 0x2a, 0x2b}) {
    EXPECT_EQ(name_language_of(cpp), NameLanguage::kCpp) << cpp;
  }
  EXPECT_EQ(name_language_of(0x1c), NameLanguage::kRust);
  EXPECT_EQ(name_language_of(0x0c), NameLanguage::kOther);  // C99
  EXPECT_EQ(name_language_of(0x01), NameLanguage::kOther);  // C89
}

}  // namespace
}  // namespace celqor
