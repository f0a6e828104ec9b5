// SPDX-License-Identifier: MIT
// The stack probe of the 64-bit DLL, with unwind data.
//
// A function whose frame is larger than a page (bsc_testsum's AVX-512 groups)
// calls ___chkstk_ms from its prologue with the frame size in rax: it touches
// each page of the new frame in turn, from the top down, so that Windows
// grows the stack through its guard page rather than the frame stepping over
// it. libgcc's probe pushes two registers without describing them in
// .pdata/.xdata, so a stack overflow raised inside it (the very exception the
// probe exists to raise), a debugger or a profiler could not walk through it.
// This one is the same probe, described: defined here, the linker takes it
// instead of libgcc's. Registers: rax (frame size) and rcx are preserved.
#if defined(_WIN64) && defined(__GNUC__)
__asm__(
    ".text\n"
    ".globl ___chkstk_ms\n"
    ".def ___chkstk_ms; .scl 2; .type 32; .endef\n"
    ".seh_proc ___chkstk_ms\n"
    "___chkstk_ms:\n"
    "  pushq %rcx\n"
    "  .seh_pushreg %rcx\n"
    "  pushq %rax\n"
    "  .seh_pushreg %rax\n"
    "  .seh_endprologue\n"
    "  cmpq $0x1000, %rax\n"
    "  leaq 24(%rsp), %rcx\n"  // the caller's stack pointer before its call
    "  jb 2f\n"
    "1:\n"
    "  subq $0x1000, %rcx\n"  // one page further down
    "  orq $0, (%rcx)\n"      // touch it
    "  subq $0x1000, %rax\n"
    "  cmpq $0x1000, %rax\n"
    "  ja 1b\n"
    "2:\n"
    "  subq %rax, %rcx\n"     // the rest, less than a page
    "  orq $0, (%rcx)\n"
    "  popq %rax\n"
    "  popq %rcx\n"
    "  ret\n"
    ".seh_endproc\n");
#endif
