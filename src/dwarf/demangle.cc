#include "dwarf/demangle.h"

#include <llvm/Demangle/Demangle.h>
#include <llvm/Demangle/ItaniumDemangle.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace celqor {
namespace {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// A buffer from malloc, freed with its owner.
struct PrintBuffer {
  PrintBuffer() = default;
  PrintBuffer(const PrintBuffer&) = delete;
  PrintBuffer& operator=(const PrintBuffer&) = delete;
  ~PrintBuffer() { std::free(data); }
  char* data = nullptr;
  size_t capacity = 0;
};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_rust_hash(std::string_view element) {
  if (element.size() != 17 || element[0] != 'h') return false;
  for (char c : element.substr(1)) {
    if (!is_hex_digit(c) && !(c >= 'A' && c <= 'F')) return false;
  }
  return true;
}

// Appends a code point as UTF-8.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// "$u7e$"-style escapes: lower-case hex of a Unicode scalar value that is not a control character.
std::optional<uint32_t> unicode_escape(std::string_view escape) {
  if (escape.size() < 2 || escape[0] != 'u' || escape.size() > 7) return std::nullopt;
  uint32_t cp = 0;
  for (char c : escape.substr(1)) {
    if (!is_hex_digit(c)) return std::nullopt;
    cp = cp * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
  if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return std::nullopt;
  return cp;
}

// Writes one path element with its escapes undone. An escape that is not understood stops the
// unescaping and the rest of the element is written as it reads.
void write_element(std::string& out, std::string_view rest) {
  if (rest.starts_with("_$")) rest.remove_prefix(1);
  while (!rest.empty()) {
    if (rest[0] == '.') {
      if (rest.size() > 1 && rest[1] == '.') {
        out += "::";
        rest.remove_prefix(2);
      } else {
        out += '.';
        rest.remove_prefix(1);
      }
    } else if (rest[0] == '$') {
      const size_t end = rest.find('$', 1);
      if (end == std::string_view::npos) break;
      const std::string_view escape = rest.substr(1, end - 1);
      const char* plain = nullptr;
      if (escape == "SP")
        plain = "@";
      else if (escape == "BP")
        plain = "*";
      else if (escape == "RF")
        plain = "&";
      else if (escape == "LT")
        plain = "<";
      else if (escape == "GT")
        plain = ">";
      else if (escape == "LP")
        plain = "(";
      else if (escape == "RP")
        plain = ")";
      else if (escape == "C")
        plain = ",";
      if (plain) {
        out += plain;
      } else if (auto cp = unicode_escape(escape)) {
        append_utf8(out, *cp);
      } else {
        break;
      }
      rest.remove_prefix(end + 1);
    } else {
      const size_t next = rest.find_first_of("$.");
      out += rest.substr(0, next);
      if (next == std::string_view::npos) {
        rest = {};
      } else {
        rest.remove_prefix(next);
      }
    }
  }
  out += rest;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  const uint64_t cap = kMaxDemangleWork + 1;
  return a >= cap || b >= cap || a + b >= cap ? cap : a + b;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  const uint64_t cap = kMaxDemangleWork + 1;
  if (a == 0 || b == 0) return 0;
  return a >= cap || b >= cap || a > cap / b ? cap : std::min(cap, a * b);
}

// ---------------------------------------------------------------------------------------------
// C++ (Itanium): the name is parsed into the demangler's node graph, whose printed length is
// bounded before it is printed. Substitutions make the graph share nodes, and each use of a shared
// node prints it again: the bound sums over uses, not over nodes.

namespace itd = llvm::itanium_demangle;

// The parser's node memory: bump allocation, freed all at once (nodes are never freed singly).
// Blocks of kBlockBytes are kept per thread and reused by every name the thread parses, so a
// name costs no allocation; larger requests get blocks of their own, freed with the arena.
class NodeArena {
 public:
  NodeArena() : blocks_(thread_blocks().in_use ? own_blocks_ : thread_blocks().blocks) {
    if (&blocks_ != &own_blocks_) thread_blocks().in_use = true;
  }
  ~NodeArena() {
    if (&blocks_ != &own_blocks_) thread_blocks().in_use = false;
  }
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  void reset() {
    used_ = 0;
    next_ = nullptr;
    room_ = 0;
    large_.clear();
  }
  template <class T, class... Args>
  T* makeNode(Args&&... args) {
    return new (allocate(sizeof(T))) T(std::forward<Args>(args)...);
  }
  void* allocateNodeArray(size_t count) { return allocate(sizeof(itd::Node*) * count); }

 private:
  static constexpr size_t kAlign = alignof(std::max_align_t);
  static constexpr size_t kBlockBytes = 4096;
  using Block = std::unique_ptr<std::max_align_t[]>;

  struct ThreadBlocks {
    std::vector<Block> blocks;
    bool in_use = false;
  };
  static ThreadBlocks& thread_blocks() {
    thread_local ThreadBlocks blocks;
    return blocks;
  }

  static Block new_block(size_t bytes) {
    return std::make_unique_for_overwrite<std::max_align_t[]>(bytes / kAlign + 1);
  }

  void* allocate(size_t size) {
    size = (size + kAlign - 1) / kAlign * kAlign;
    if (size > room_) {
      if (size > kBlockBytes) {
        large_.push_back(new_block(size));
        return large_.back().get();
      }
      if (used_ == blocks_.size()) blocks_.push_back(new_block(kBlockBytes));
      next_ = reinterpret_cast<char*>(blocks_[used_++].get());
      room_ = kBlockBytes;
    }
    void* at = next_;
    next_ += size;
    room_ -= size;
    return at;
  }

  std::vector<Block> own_blocks_;  // when the thread's blocks are taken (a nested parse)
  std::vector<Block>& blocks_;
  std::vector<Block> large_;
  size_t used_ = 0;  // blocks_ handed out
  char* next_ = nullptr;
  size_t room_ = 0;
};

using ItaniumParser = itd::ManglingParser<NodeArena>;

// What one node prints besides its child nodes: its own text (names, literals) and separators.
// Its children are the run [children_begin, children_end) of the graph's child list.
struct NodeParts {
  size_t children_begin = 0;
  size_t children_end = 0;
  uint64_t text = 0;
  uint64_t list_items = 0;  // elements of node lists, each printed with a separator
};

// The fixed text a node prints of its own (keywords, operators, qualifiers, brackets): exact for
// the kinds that make up most of a name's graph, at most kNodeOwnText for any other, except the
// standard abbreviations (at most "std::basic_string<char, std::char_traits<char>,
// std::allocator<char> >") and floating-point literals.
constexpr uint64_t kNodeOwnText = 32;
constexpr uint64_t kLongNodeOwnText = 80;

uint64_t own_text(const itd::Node* node) {
  switch (node->getKind()) {
    case itd::Node::KNameType:
    case itd::Node::KNameWithTemplateArgs:
    case itd::Node::KParameterPack:
    case itd::Node::KTemplateArgumentPack:
    case itd::Node::KForwardTemplateReference:
      return 0;
    case itd::Node::KNestedName:
      return 2;  // "::"
    case itd::Node::KTemplateArgs:
    case itd::Node::KParameterPackExpansion:
      return 3;  // "<" ">", "..."
    case itd::Node::KPointerType:
    case itd::Node::KReferenceType:
      return 4;  // "*", "&&", and parentheses around a function or array
    case itd::Node::KSpecialSubstitution:
    case itd::Node::KExpandedSpecialSubstitution:
    case itd::Node::KFloatLiteral:
    case itd::Node::KDoubleLiteral:
    case itd::Node::KLongDoubleLiteral:
      return kLongNodeOwnText;
    default:
      return kNodeOwnText;
  }
}

// The node graph of one parsed name: each node once, with its parts and its bound. Kept per thread
// and cleared for each name, so that bounding a name allocates nothing once the thread has seen a
// name as large.
class NodeGraph {
 public:
  enum class State : uint8_t { kNew, kOpen, kBounded };
  struct Info {
    const itd::Node* node;
    NodeParts parts;
    State state = State::kNew;
    uint64_t length = 0;
    uint64_t largest_pack = 0;
    size_t slot = 0;  // its place in the hash table
  };

  // Work lists of printed_length_bound, kept with the graph for their memory.
  std::vector<const itd::Node*> todo;
  std::vector<std::pair<uint32_t, bool>> stack;

  static NodeGraph& for_this_thread() {
    thread_local NodeGraph graph;
    return graph;
  }

  // Empties the graph; the slots cleared are those in use (a graph once large keeps its table).
  void clear() {
    for (const Info& info : infos_) slots_[info.slot] = 0;
    infos_.clear();
    children_.clear();
  }

  // The node's index; nullopt when it is not in the graph.
  std::optional<uint32_t> find(const itd::Node* node) const {
    if (slots_.empty()) return std::nullopt;
    for (size_t at = hash(node) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const uint32_t slot = slots_[at];
      if (slot == 0) return std::nullopt;
      if (infos_[slot - 1].node == node) return slot - 1;
    }
  }
  // Adds the node (not yet in the graph) with its parts; answers its index.
  uint32_t add(const itd::Node* node) {
    if ((infos_.size() + 1) * 2 > slots_.size()) grow();
    const uint32_t index = static_cast<uint32_t>(infos_.size());
    Info info{node, {}};
    info.parts.children_begin = children_.size();
    node->visit([&](const auto* concrete) {
      using T = std::remove_cv_t<std::remove_pointer_t<decltype(concrete)>>;
      if constexpr (std::is_same_v<T, itd::ForwardTemplateReference>) {
        // Prints what it was resolved to.
        if (concrete->Ref != nullptr) children_.push_back(concrete->Ref);
      } else {
        concrete->match([&](const auto&... args) { (add_part(info.parts, args), ...); });
      }
    });
    info.parts.children_end = children_.size();
    info.slot = place(node, index);
    infos_.push_back(info);
    return index;
  }

  Info& info(uint32_t index) { return infos_[index]; }
  std::span<const itd::Node* const> children(const NodeParts& parts) const {
    return std::span<const itd::Node* const>(children_).subspan(
        parts.children_begin, parts.children_end - parts.children_begin);
  }

 private:
  static size_t hash(const itd::Node* node) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(node) >> 4) * 0x9e3779b97f4a7c15ull);
  }
  // Puts the node's index into the table; answers the slot.
  size_t place(const itd::Node* node, uint32_t index) {
    for (size_t at = hash(node) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == 0) {
        slots_[at] = index + 1;
        return at;
      }
    }
  }
  void grow() {
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
    for (uint32_t i = 0; i < infos_.size(); ++i) infos_[i].slot = place(infos_[i].node, i);
  }

  template <class Arg>
  void add_part(NodeParts& parts, const Arg& arg) {
    using T = std::decay_t<Arg>;
    if constexpr (std::is_convertible_v<T, const itd::Node*>) {
      if (arg != nullptr) children_.push_back(arg);
    } else if constexpr (std::is_same_v<T, itd::NodeArray>) {
      for (const itd::Node* element : arg) {
        if (element != nullptr) children_.push_back(element);
      }
      parts.list_items += arg.size();
    } else if constexpr (std::is_same_v<T, itd::StringView>) {
      parts.text += arg.size();
    }
    // Flags, enumerations and small numbers print within kNodeOwnText.
  }

  std::vector<Info> infos_;
  std::vector<const itd::Node*> children_;
  std::vector<uint32_t> slots_;  // open addressing: index + 1 into infos_, 0 when free
};

// An upper bound of the length `root` prints, capped at kMaxDemangleWork + 1. A parameter pack
// prints one of its elements each time it is printed, and a pack expansion prints its child once
// per element of the largest pack below it. Iterative: the graph of an 8 KiB name can be thousands
// of nodes deep.
uint64_t printed_length_bound(const itd::Node* root) {
  NodeGraph& graph = NodeGraph::for_this_thread();
  graph.clear();
  std::vector<const itd::Node*>& todo = graph.todo;
  todo.assign(1, root);
  while (!todo.empty()) {
    const itd::Node* node = todo.back();
    todo.pop_back();
    if (graph.find(node)) continue;
    const uint32_t index = graph.add(node);
    const auto children = graph.children(graph.info(index).parts);
    todo.insert(todo.end(), children.begin(), children.end());
  }
  // Children before parents. A node reached again while it is being summed (a reference cycle,
  // which the printer cuts short) adds nothing.
  using State = NodeGraph::State;
  std::vector<std::pair<uint32_t, bool>>& stack = graph.stack;
  stack.assign(1, {*graph.find(root), false});
  while (!stack.empty()) {
    auto [index, summing] = stack.back();
    NodeGraph::Info& info = graph.info(index);
    if (!summing) {
      if (info.state != State::kNew) {
        stack.pop_back();
        continue;
      }
      stack.back().second = true;
      info.state = State::kOpen;
      for (const itd::Node* child : graph.children(info.parts)) {
        const uint32_t child_index = *graph.find(child);
        if (graph.info(child_index).state == State::kNew) stack.emplace_back(child_index, false);
      }
      continue;
    }
    stack.pop_back();
    const bool pack = info.node->getKind() == itd::Node::KParameterPack;
    uint64_t children = 0;
    uint64_t largest_pack = pack ? info.parts.list_items : 0;
    for (const itd::Node* child : graph.children(info.parts)) {
      const NodeGraph::Info& bound = graph.info(*graph.find(child));
      if (bound.state != State::kBounded) continue;
      children = pack ? std::max(children, bound.length) : saturating_add(children, bound.length);
      largest_pack = std::max(largest_pack, bound.largest_pack);
    }
    uint64_t total =
        saturating_add(own_text(info.node) + info.parts.text, 2 * info.parts.list_items);
    total = saturating_add(total, children);
    if (info.node->getKind() == itd::Node::KParameterPackExpansion) {
      total = saturating_mul(total, std::max<uint64_t>(largest_pack, 1));
    }
    info.length = total;
    info.largest_pack = largest_pack;
    info.state = State::kBounded;
  }
  return graph.info(*graph.find(root)).length;
}

// ---------------------------------------------------------------------------------------------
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
    input_ = rest.substr(0, dot);
    uint64_t total = path(true);
    if (!error_ && pos_ != input_.size()) path(false);  // the instantiating crate is not printed
    if (pos_ != input_.size()) error_ = true;
    if (error_) return std::nullopt;
    if (dot != std::string_view::npos) total = saturating_add(total, rest.size() - dot + 3);
    return total;
  }

 private:
  enum class Kind { kPath, kType, kConst };
  struct Known {
    uint64_t length = 0;
    size_t end = 0;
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

  char look() const { return error_ || pos_ >= input_.size() ? 0 : input_[pos_]; }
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
      const auto key = std::make_pair(kind, pos_);
      auto found = known_.find(key);
      if (found != known_.end()) {
        if (found->second.open) {
          error_ = true;
        } else {
          pos_ = found->second.end;
          length = found->second.length;
        }
        --depth_;
        return length;
      }
      known_.emplace(key, Known{});
      length = body();
      known_[key] = Known{length, pos_, false};
    } else {
      length = body();
    }
    --depth_;
    return length;
  }

  uint64_t backref(Kind kind, bool print) {
    const uint64_t target = base62();
    if (error_ || target >= pos_) {
      error_ = true;
      return 0;
    }
    if (!print) return 0;  // the demangler does not follow references it does not print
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
          optional_base62('s');
          return identifier();
        case 'M':
          impl_path();
          return saturating_add(2, type(print));
        case 'X':
        case 'Y': {
          if (input_[pos_ - 1] == 'X') impl_path();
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
          optional_base62('s');
          // "::{closure:" name "#" number "}"
          return saturating_add(saturating_add(parent, identifier()), 34);
        }
        case 'I': {
          uint64_t total = saturating_add(path(print), 4);  // "::<" ">"
          while (!error_ && !consume_if('E')) {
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
          return saturating_add(saturating_add(4, element), constant(print));
        }
        case 'S':
          return saturating_add(2, type(print));
        case 'T': {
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
          return saturating_add(7, type(print));
        case 'F':
          return fn_sig(print);
        case 'D': {
          const uint64_t bounds = dyn_bounds(print);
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
    return saturating_add(7, saturating_mul(count, kLifetime + 2));
  }

  uint64_t fn_sig(bool print) {
    uint64_t total = saturating_add(binder(), 7 + 3 + 1);  // "unsafe " "fn(" ")"
    consume_if('U');
    if (consume_if('K')) {
      total = saturating_add(total, 11);  // extern "C" and a blank
      if (!consume_if('C')) total = saturating_add(total, identifier());
    }
    while (!error_ && !consume_if('E'))
      total = saturating_add(total, saturating_add(2, type(print)));
    if (!consume_if('u')) total = saturating_add(total, saturating_add(4, type(print)));
    return total;
  }

  uint64_t dyn_bounds(bool print) {
    uint64_t total = saturating_add(4, binder());  // "dyn "
    while (!error_ && !consume_if('E')) {
      total = saturating_add(total, 3);  // " + "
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
    consume_if('_');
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

  uint64_t optional_base62(char tag) {
    if (!consume_if(tag)) return 0;
    const uint64_t n = base62();
    if (error_ || n == UINT64_MAX) {
      error_ = true;
      return 0;
    }
    return n + 1;
  }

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
    if (consume_if('0')) {
      if (!consume_if('_')) error_ = true;
    } else {
      while (!error_ && !consume_if('_')) {
        if (!is_hex(consume())) error_ = true;
      }
    }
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

std::optional<uint64_t> itanium_demangled_length_bound(std::string_view name) {
  const std::string text(name);
  ItaniumParser parser(text.data(), text.data() + text.size());
  const itd::Node* root = parser.parse();
  if (root == nullptr) return std::nullopt;
  return printed_length_bound(root);
}

std::optional<uint64_t> rust_v0_demangled_length_bound(std::string_view name) {
  auto bound = RustV0Bound(name).bound();
  if (bound) bound = std::min(*bound, kMaxDemangleWork + 1);
  return bound;
}

std::optional<std::string> demangle_rust_legacy(std::string_view name) {
  if (name.starts_with("__ZN"))
    name.remove_prefix(4);
  else if (name.starts_with("_ZN"))
    name.remove_prefix(3);
  else if (name.starts_with("ZN"))
    name.remove_prefix(2);
  else
    return std::nullopt;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  std::vector<std::string_view> elements;
  while (true) {
    if (name.empty()) return std::nullopt;
    if (name[0] == 'E') {
      name.remove_prefix(1);
      break;
    }
    size_t length = 0;
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
      length = length * 10 + static_cast<size_t>(name[digits] - '0');
      if (length > name.size()) return std::nullopt;
      ++digits;
    }
    if (digits == 0 || length == 0) return std::nullopt;
    name.remove_prefix(digits);
    if (length > name.size()) return std::nullopt;
    elements.push_back(name.substr(0, length));
    name.remove_prefix(length);
  }
  if (!name.empty()) return std::nullopt;
  if (elements.size() < 2 || !is_rust_hash(elements.back())) return std::nullopt;
  elements.pop_back();
  std::string out;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += "::";
    write_element(out, elements[i]);
  }
  return out;
}

std::optional<std::string> demangle_rust(std::string_view name) {
  if (name.size() > kMaxDemangleLength) return std::nullopt;
  if (auto legacy = demangle_rust_legacy(name)) return legacy;
  if (!(name.starts_with("_R") || name.starts_with("R") || name.starts_with("__R"))) {
    return std::nullopt;
  }
  const auto bound = rust_v0_demangled_length_bound(name);
  if (!bound || *bound > kMaxDemangleWork) return std::nullopt;
  const std::string text(name);
  std::unique_ptr<char, FreeDeleter> out(llvm::rustDemangle(text.c_str()));
  if (!out) return std::nullopt;
  std::string demangled(out.get());
  if (demangled.size() > kMaxDemangledLength) return std::nullopt;
  return demangled;
}

std::optional<std::string> demangle_cpp(std::string_view name) {
  if (name.size() > kMaxDemangleLength) return std::nullopt;
  const std::string text(name);
  ItaniumParser parser(text.data(), text.data() + text.size());
  const itd::Node* root = parser.parse();
  if (root == nullptr || printed_length_bound(root) > kMaxDemangleWork) return std::nullopt;
  // The printer's buffer is kept per thread (up to the longest name answered) and grows by
  // realloc as the printer needs.
  thread_local PrintBuffer kept;
  itd::OutputBuffer printed(kept.data, kept.capacity);
  kept.data = nullptr;
  root->print(printed);
  std::unique_ptr<char, FreeDeleter> owned(printed.getBuffer());
  const size_t length = printed.getCurrentPosition();
  std::optional<std::string> out;
  if (length <= kMaxDemangledLength) {
    out = length == 0 ? std::string() : std::string(printed.getBuffer(), length);
  }
  if (printed.getBufferCapacity() <= kMaxDemangledLength) {
    kept.data = owned.release();
    kept.capacity = printed.getBufferCapacity();
  } else {
    kept.capacity = 0;
  }
  return out;
}

std::optional<std::string> demangle_any(std::string_view name) {
  if (auto rust = demangle_rust(name)) return rust;
  return demangle_cpp(name);
}

std::string demangle_for_language(std::string_view name, NameLanguage language) {
  std::optional<std::string> out;
  switch (language) {
    case NameLanguage::kRust:
      out = demangle_rust(name);
      break;
    case NameLanguage::kCpp:
      out = demangle_cpp(name);
      break;
    case NameLanguage::kUnknown:
      out = demangle_any(name);
      break;
    case NameLanguage::kOther:
      break;
  }
  return out ? std::move(*out) : std::string(name);
}

NameLanguage name_language_of(uint64_t dw_lang) {
  switch (dw_lang) {
    case 0x1c:
      return NameLanguage::kRust;
    case 0x04:
    case 0x19:
    case 0x1a:
    case 0x21:
    case 0x2a:
    case 0x2b:
      return NameLanguage::kCpp;
    default:
      return NameLanguage::kOther;
  }
}

}  // namespace celqor
