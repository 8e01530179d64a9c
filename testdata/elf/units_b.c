/* A second and third compilation unit for the multi-unit fixtures (with inline_c.c): functions
   with inlined code of their own, and a static function of the same name in each unit. */
#define NOINLINE __attribute__((noinline))
#define ALWAYS_INLINE static inline __attribute__((always_inline))

extern volatile int g_sink;

ALWAYS_INLINE int scale(int x) { return x * UNIT_FACTOR + 3; }

ALWAYS_INLINE int clamp_scaled(int x) {
  int y = scale(x);
  if (y > 1000) g_sink = y;
  return y & 1023;
}

static NOINLINE int unit_local(int x) { return clamp_scaled(x) ^ UNIT_FACTOR; }

NOINLINE int UNIT_NAME(int x) {
  int a = clamp_scaled(x);
  g_sink = a;
  return unit_local(a) + clamp_scaled(a + 1);
}
