// C++ fixture: mangled linkage names in namespaces, classes and templates, with two levels of
// inlining inside a method and a real call from the innermost inlined code.
#define NOINLINE __attribute__((noinline))
#define ALWAYS_INLINE inline __attribute__((always_inline))

volatile int g_sink;

namespace fw {

NOINLINE void sink(int v) { g_sink = v; }

template <typename T>
struct Accumulator {
  T total{};
  ALWAYS_INLINE void add(T v) {
    sink(static_cast<int>(v));
    total += v;
  }
};

class Filter {
 public:
  NOINLINE int step(int sample);
  NOINLINE static long scale(long v, int shift) { return (v << shift) ^ g_sink; }

 private:
  ALWAYS_INLINE int smooth(int sample) {
    acc_.add(sample);
    return acc_.total / 2;
  }
  Accumulator<int> acc_;
};

int Filter::step(int sample) {
  int s = smooth(sample);
  return s + 1;
}

template <typename T>
NOINLINE T clamp_sum(T a, T b) {
  T s = a + b;
  return s > 100 ? 100 : s;
}

}  // namespace fw

int main() {
  fw::Filter f;
  int r = f.step(g_sink);
  return r + static_cast<int>(fw::Filter::scale(r, 2)) + fw::clamp_sum<int>(r, 3) +
         static_cast<int>(fw::clamp_sum<long>(r, 4));
}
