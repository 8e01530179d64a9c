/*
 * Demangles Rust v0 names through LLVM, after working out how long the printed form can get.
 * RustV0Bound walks the grammar by recursive descent over one shared position and a lasting error
 * flag, adding up upper limits for the text each production prints. demangle_rust_v0 calls LLVM
 * when that bound is within kMaxDemangleWork, and then checks the real length against
 * kMaxDemangledLength. A change to what a production consumes must keep to the grammar, or later
 * positions and back-references no longer line up.
 */
#include "dwarf/rust_v0_demangle.h"

#include <llvm/Demangle/Demangle.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "dwarf/demangle_support.h"

namespace celqor {
namespace {

// Rust v0: the demangler prints as it parses and, for a back-reference, parses the referenced
// production again. This walks the same grammar without printing, bounding each production's
// printed length and remembering it by kind and position, so that a back-reference costs a look-up
// and the whole walk stays linear in the name. It mirrors the demangler's errors (recursion depth,
// forward or self references) so that a name it refuses is one the demangler refuses too.
class RustV0Bound {
 public:
  explicit RustV0Bound(std::string_view mangled) : mangled_(mangled) {}

  std::optional<uint64_t> bound() {
    if (!mangled_.starts_with("_R")) return std::nullopt;
    std::string_view rest = mangled_.substr(2);
    const size_t dot = rest.find('.');
    // Positions count from just after "_R", which is also where back-references count from. The
    // part from the first dot on is a suffix outside the grammar.
    input_ = rest.substr(0, dot);
    uint64_t total = path(true);
    if (!error_ && pos_ != input_.size()) path(false);  // the instantiating crate is not printed
    if (pos_ != input_.size()) error_ = true;
    if (error_) return std::nullopt;
    // The suffix is printed with its dot, inside " (" and ")", which are the three extra bytes.
    if (dot != std::string_view::npos) total = saturating_add(total, rest.size() - dot + 3);
    return total;
  }

 private:
  enum class Kind { kPath, kType, kConst };
  struct Known {
    uint64_t length = 0;
    size_t end = 0;
    // True while the production is still being walked; length and end mean nothing until it is
    // false.
    bool open = true;
  };
  static constexpr int kMaxDepth = 500;      // the demangler's own recursion limit
  static constexpr uint64_t kLifetime = 22;  // "'_", "'a" .. "'z", "'z" and a number

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
  static bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
  static bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
  static bool is_basic_type(char c) {
    return is_lower(c) && c != 'g' && c != 'k' && c != 'q' && c != 'r' && c != 'w';
  }

  // Answers 0 at the end or after an error, a value that none of the character tests accept.
  char look() const { return error_ || pos_ >= input_.size() ? 0 : input_[pos_]; }
  // Once error_ is set, nothing is consumed any more and consume_if answers false. Loops that wait
  // for a terminator therefore have to test error_ too, or they would never end.
  char consume() {
    if (error_ || pos_ >= input_.size()) {
      error_ = true;
      return 0;
    }
    return input_[pos_++];
  }
  bool consume_if(char c) {
    if (error_ || pos_ >= input_.size() || input_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // One production of `kind` at the current position. In printing mode its bound is remembered;
  // meeting it again while it is still being walked is the endless recursion the demangler stops
  // at its depth limit.
  template <class Body>
  uint64_t production(Kind kind, bool print, Body body) {
    if (error_ || depth_ >= kMaxDepth) {
      error_ = true;
      return 0;
    }
    ++depth_;
    uint64_t length = 0;
    if (print) {
      // The kind belongs in the key because one position can hold two productions: a type that is
      // a plain path starts where that path starts.
      const auto key = std::make_pair(kind, pos_);
      auto found = known_.find(key);
      if (found != known_.end()) {
        if (found->second.open) {
          error_ = true;
        } else {
          // Skips to where the first walk ended, so the caller goes on as if the production had
          // been walked again.
          pos_ = found->second.end;
          length = found->second.length;
        }
        --depth_;
        return length;
      }
      // Filed as open before the body runs, so that a reference back into this production finds it
      // and fails.
      known_.emplace(key, Known{});
      length = body();
      known_[key] = Known{length, pos_, false};
    } else {
      // Not remembered: without printing, back-references count as 0, and a later printed use
      // would get too small a bound.
      length = body();
    }
    --depth_;
    return length;
  }

  uint64_t backref(Kind kind, bool print) {
    const uint64_t target = base62();
    // The target must lie before the end of the reference itself. One that points at its own "B"
    // passes here but is then found open in known_.
    if (error_ || target >= pos_) {
      error_ = true;
      return 0;
    }
    if (!print) return 0;  // the demangler does not follow references it does not print
    // The referenced text lies earlier in the name; parsing goes on after the reference, not after
    // its target.
    const size_t resume = pos_;
    pos_ = static_cast<size_t>(target);
    uint64_t length = 0;
    switch (kind) {
      case Kind::kPath:
        length = path(true);
        break;
      case Kind::kType:
        length = type(true);
        break;
      case Kind::kConst:
        length = constant(true);
        break;
    }
    pos_ = resume;
    return length;
  }

  uint64_t path(bool print) {
    return production(Kind::kPath, print, [&]() -> uint64_t {
      switch (consume()) {
        case 'C':
          // The crate's disambiguator is consumed but adds nothing, as the short form leaves it
          // out.
          optional_base62('s');
          return identifier();
        case 'M':
          impl_path();
          return saturating_add(2, type(print));
        case 'X':
        case 'Y': {
          // consume() has just moved past the tag, so it is read back from one position earlier;
          // "Y" has no impl path.
          if (input_[pos_ - 1] == 'X') impl_path();
          // Kept in a variable because the two walks must run in input order, and the arguments of
          // one call may be evaluated in either order. The 6 bytes are "<", " as " and ">".
          const uint64_t self = type(print);
          return saturating_add(saturating_add(6, self), path(print));
        }
        case 'N': {
          const char ns = consume();
          if (!is_lower(ns) && !is_upper(ns)) {
            error_ = true;
            return 0;
          }
          const uint64_t parent = path(print);
          // The fixed text takes 11 + 1 + 1 bytes and a 64-bit number up to 20, which makes 33 and
          // fits in the 34 below.
          optional_base62('s');
          // "::{closure:" name "#" number "}"
          return saturating_add(saturating_add(parent, identifier()), 34);
        }
        case 'I': {
          uint64_t total = saturating_add(path(print), 4);  // "::<" ">"
          while (!error_ && !consume_if('E')) {
            // Two bytes for the ", " between arguments, counted for the first one too.
            total = saturating_add(total, saturating_add(2, generic_arg(print)));
          }
          return total;
        }
        case 'B':
          return backref(Kind::kPath, print);
        default:
          error_ = true;
          return 0;
      }
    });
  }

  // Walks the path of the impl block just to get past it; its length is dropped because it is not
  // printed.
  void impl_path() {
    optional_base62('s');
    path(false);
  }

  uint64_t generic_arg(bool print) {
    if (consume_if('L')) {
      base62();
      return kLifetime;
    }
    if (consume_if('K')) return constant(print);
    return type(print);
  }

  uint64_t type(bool print) {
    return production(Kind::kType, print, [&]() -> uint64_t {
      const size_t start = pos_;
      const char c = consume();
      if (is_basic_type(c)) return 5;  // "isize", "usize", "u128", "()", "...", ...
      switch (c) {
        case 'A': {
          const uint64_t element = type(print);
          // The 4 bytes are "[", "; " and "]".
          return saturating_add(saturating_add(4, element), constant(print));
        }
        case 'S':
          return saturating_add(2, type(print));
        case 'T': {
          // Parentheses, and the comma that a tuple of one element keeps: "(T,)".
          uint64_t total = 3;
          while (!error_ && !consume_if('E'))
            total = saturating_add(total, saturating_add(2, type(print)));
          return total;
        }
        case 'R':
        case 'Q': {
          uint64_t total = 5;  // "&" "mut "
          if (consume_if('L')) {
            base62();
            total += kLifetime + 1;
          }
          return saturating_add(total, type(print));
        }
        case 'P':
        case 'O':
          // Sized for "*const ", the longer of the two pointer prefixes.
          return saturating_add(7, type(print));
        case 'F':
          return fn_sig(print);
        case 'D': {
          const uint64_t bounds = dyn_bounds(print);
          // The lifetime after the bounds is a required part of the grammar, even when it is the
          // erased one.
          if (!consume_if('L')) {
            error_ = true;
            return 0;
          }
          base62();
          return saturating_add(bounds, 3 + kLifetime);
        }
        case 'B':
          return backref(Kind::kType, print);
        default:
          // No type tag matched, so the character is given back and path() reads it as its own
          // tag.
          pos_ = start;
          return path(print);
      }
    });
  }

  uint64_t binder() {
    const uint64_t count = optional_base62('G');
    if (error_ || count == 0) return 0;
    if (count >= input_.size()) {  // the demangler refuses binders the name is too short for
      error_ = true;
      return 0;
    }
    // "G_" gives a count of 1 and a bound of 7 + 24 = 31: room for "for<" and "> ", and a lifetime
    // with ", " for each one bound.
    return saturating_add(7, saturating_mul(count, kLifetime + 2));
  }

  uint64_t fn_sig(bool print) {
    uint64_t total = saturating_add(binder(), 7 + 3 + 1);  // "unsafe " "fn(" ")"
    consume_if('U');
    if (consume_if('K')) {
      total = saturating_add(total, 11);  // extern "C" and a blank
      // "C" is covered by the 11 bytes above; another ABI adds the length of its name.
      if (!consume_if('C')) total = saturating_add(total, identifier());
    }
    while (!error_ && !consume_if('E'))
      total = saturating_add(total, saturating_add(2, type(print)));
    // A "u" is the unit return type, which is not printed; otherwise there are 4 bytes for " -> "
    // and the type.
    if (!consume_if('u')) total = saturating_add(total, saturating_add(4, type(print)));
    return total;
  }

  uint64_t dyn_bounds(bool print) {
    uint64_t total = saturating_add(4, binder());  // "dyn "
    while (!error_ && !consume_if('E')) {
      total = saturating_add(total, 3);  // " + "
      // The extra byte is the ">" that closes the associated type bindings read below.
      total = saturating_add(total, saturating_add(path(print), 1));
      while (!error_ && consume_if('p')) {
        total = saturating_add(total, saturating_add(identifier(), 5));  // ", " " = "
        total = saturating_add(total, type(print));
      }
    }
    return total;
  }

  uint64_t constant(bool print) {
    return production(Kind::kConst, print, [&]() -> uint64_t {
      const char c = consume();
      if (c == 'B') return backref(Kind::kConst, print);
      switch (c) {
        case 'a':
        case 's':
        case 'l':
        case 'x':
        case 'n':
        case 'i':
        case 'h':
        case 't':
        case 'm':
        case 'y':
        case 'o':
        case 'j': {
          const uint64_t minus = consume_if('n') ? 1 : 0;
          // Values are printed in decimal, at most 20 digits for 64 bits, or as "0x" and the hex
          // digits when larger. 32 digits give 34, and a minus sign adds one.
          return minus + std::max<uint64_t>(20, hex_digits() + 2);
        }
        case 'b':
          hex_digits();
          return 5;
        case 'c':
          if (hex_digits() > 6) error_ = true;
          return 12;
        case 'p':
          return 1;
        default:
          error_ = true;
          return 0;
      }
    });
  }

  // <undisambiguated-identifier>: its printed length (punycode decodes to at most one code point,
  // four bytes, per character).
  uint64_t identifier() {
    const bool punycode = consume_if('u');
    const uint64_t bytes = decimal();
    // The separator is there for names that themselves start with a digit or an underscore; it is
    // not part of the length.
    consume_if('_');
    // pos_ never passes the end of input_, so the subtraction cannot wrap.
    if (error_ || bytes > input_.size() - pos_) {
      error_ = true;
      return 0;
    }
    for (char c : input_.substr(pos_, static_cast<size_t>(bytes))) {
      if (!is_digit(c) && !is_lower(c) && !is_upper(c) && c != '_') error_ = true;
    }
    pos_ += static_cast<size_t>(bytes);
    return punycode ? 4 * bytes : bytes;
  }

  // Keeps an absent tag apart from a present zero: nothing gives 0, "s_" gives 1 and "s0_" gives
  // 2.
  uint64_t optional_base62(char tag) {
    if (!consume_if(tag)) return 0;
    const uint64_t n = base62();
    if (error_ || n == UINT64_MAX) {
      error_ = true;
      return 0;
    }
    return n + 1;
  }

  // A lone "_" is 0 and digits stand for their value plus one: "0_" is 1, "Z_" is 62 and "10_" is
  // 63.
  uint64_t base62() {
    if (consume_if('_')) return 0;
    uint64_t value = 0;
    for (;;) {
      const char c = consume();
      uint64_t digit = 0;
      if (c == '_') break;
      if (is_digit(c)) {
        digit = static_cast<uint64_t>(c - '0');
      } else if (is_lower(c)) {
        digit = 10 + static_cast<uint64_t>(c - 'a');
      } else if (is_upper(c)) {
        digit = 36 + static_cast<uint64_t>(c - 'A');
      } else {
        error_ = true;
        return 0;
      }
      // Tests before multiplying, so that value * 62 + digit cannot wrap.
      if (value > (UINT64_MAX - digit) / 62) {
        error_ = true;
        return 0;
      }
      value = value * 62 + digit;
    }
    if (value == UINT64_MAX) {
      error_ = true;
      return 0;
    }
    return value + 1;
  }

  uint64_t decimal() {
    const char c = look();
    if (!is_digit(c)) {
      error_ = true;
      return 0;
    }
    // A leading zero is the whole number; digits after it belong to what follows.
    if (c == '0') {
      consume();
      return 0;
    }
    uint64_t value = 0;
    while (is_digit(look())) {
      const uint64_t digit = static_cast<uint64_t>(consume() - '0');
      if (value > (UINT64_MAX - digit) / 10) {
        error_ = true;
        return 0;
      }
      value = value * 10 + digit;
    }
    return value;
  }

  // <hex-number>: the number of digits.
  uint64_t hex_digits() {
    const size_t start = pos_;
    if (!is_hex(look())) error_ = true;
    // Zero is written "0_" and no other number may start with a zero.
    if (consume_if('0')) {
      if (!consume_if('_')) error_ = true;
    } else {
      while (!error_ && !consume_if('_')) {
        if (!is_hex(consume())) error_ = true;
      }
    }
    // The closing "_" is not a digit: "7b_" moves three positions and counts 2.
    return error_ ? 0 : pos_ - start - 1;
  }

  std::string_view mangled_;
  std::string_view input_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool error_ = false;
  std::map<std::pair<Kind, size_t>, Known> known_;
};

}  // namespace

std::optional<uint64_t> rust_v0_demangled_length_bound(std::string_view name) {
  auto bound = RustV0Bound(name).bound();
  // One above the limit is enough to tell a caller that the name is too long.
  if (bound) bound = std::min(*bound, kMaxDemangleWork + 1);
  return bound;
}

std::optional<std::string> demangle_rust_v0(std::string_view name) {
  if (!(name.starts_with("_R") || name.starts_with("R") || name.starts_with("__R"))) {
    return std::nullopt;
  }
  const auto bound = rust_v0_demangled_length_bound(name);
  // Refused before LLVM runs, since a short name full of back-references can print a very long
  // text.
  if (!bound || *bound > kMaxDemangleWork) return std::nullopt;
  // The view need not end in a null character, which the C string passed to LLVM must.
  const std::string text(name);
  std::unique_ptr<char, FreeDeleter> out(llvm::rustDemangle(text.c_str()));
  if (!out) return std::nullopt;
  std::string demangled(out.get());
  // The bound may be larger than the real text, so the final limit is applied to what was actually
  // printed.
  if (demangled.size() > kMaxDemangledLength) return std::nullopt;
  return demangled;
}

}  // namespace celqor
