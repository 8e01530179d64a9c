/* Symbol-table fixture: function symbols named in the legacy Rust scheme, the Rust v0 scheme and
   the C++ Itanium scheme, plus a plain C name. No DWARF. */
  .text
  .globl _start
  .type _start, @function
_start:
  ret
  .size _start, . - _start

  .globl _ZN4core3fmt5write17h0123456789abcdefE
  .type _ZN4core3fmt5write17h0123456789abcdefE, @function
_ZN4core3fmt5write17h0123456789abcdefE:
  ret
  .size _ZN4core3fmt5write17h0123456789abcdefE, . - _ZN4core3fmt5write17h0123456789abcdefE

  .globl "_ZN66_$LT$alloc..vec..Vec$LT$T$GT$$u20$as$u20$core..ops..drop..Drop$GT$4drop17h1f2e3d4c5b6a7988E"
  .type "_ZN66_$LT$alloc..vec..Vec$LT$T$GT$$u20$as$u20$core..ops..drop..Drop$GT$4drop17h1f2e3d4c5b6a7988E", @function
"_ZN66_$LT$alloc..vec..Vec$LT$T$GT$$u20$as$u20$core..ops..drop..Drop$GT$4drop17h1f2e3d4c5b6a7988E":
  nop
  ret

  .globl _RNvCs1234_7mycrate3foo
  .type _RNvCs1234_7mycrate3foo, @function
_RNvCs1234_7mycrate3foo:
  nop
  nop
  ret

  .globl _ZN2fw6Filter4stepEi
  .type _ZN2fw6Filter4stepEi, @function
_ZN2fw6Filter4stepEi:
  nop
  nop
  nop
  ret

  .type local_then_global_local, @function
local_then_global_local:
  .globl local_then_global
  .type local_then_global, @function
local_then_global:
  ret
