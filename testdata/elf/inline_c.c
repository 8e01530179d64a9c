/* C fixture: `middle` is inlined into `outer`, and `leaf` into `middle`, so code in `outer` carries
   inlined frames two levels deep. `sink` stays a real call inside the inlined `leaf`, so its return
   address lies in doubly inlined code. Built freestanding for the Arm and PowerPC images too. */
#define NOINLINE __attribute__((noinline))
#define ALWAYS_INLINE static inline __attribute__((always_inline))

volatile int g_sink;
volatile int g_table[16];

NOINLINE void sink(int v) { g_sink = v; }

ALWAYS_INLINE int leaf(int x) {
  sink(x);
  return x * 3 + 1;
}

ALWAYS_INLINE int middle(int x) {
  int y = leaf(x + 1);
  g_table[y & 15] = y;
  return y ^ 5;
}

NOINLINE int outer(int x) {
  int r = middle(x);
  return r + 7;
}

NOINLINE int plain(int a, int b) {
  for (int i = 0; i < b; ++i) a = a * 31 + g_table[i & 15];
  return a;
}

NOINLINE int twice(int x) {
  int a = middle(x);
  sink(a);
  int b = middle(a);
  return a + b;
}

static NOINLINE int local_helper(int x) { return plain(x, x & 7) + 1; }

int main(void) { return outer(g_sink) + twice(g_sink) + local_helper(g_sink); }
