#include "dwarf/itanium_demangle.h"

#include <llvm/Demangle/ItaniumDemangle.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "dwarf/demangle_support.h"

namespace celqor {
namespace {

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

// A buffer from malloc, freed with its owner.
struct PrintBuffer {
  PrintBuffer() = default;
  PrintBuffer(const PrintBuffer&) = delete;
  PrintBuffer& operator=(const PrintBuffer&) = delete;
  ~PrintBuffer() { std::free(data); }
  char* data = nullptr;
  size_t capacity = 0;
};

}  // namespace

std::optional<uint64_t> itanium_demangled_length_bound(std::string_view name) {
  const std::string text(name);
  ItaniumParser parser(text.data(), text.data() + text.size());
  const itd::Node* root = parser.parse();
  if (root == nullptr) return std::nullopt;
  return printed_length_bound(root);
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

}  // namespace celqor
