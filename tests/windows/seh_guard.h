// SPDX-License-Identifier: MIT
// A caller with a frame-based exception handler of its own, as a program that
// unmasks floating-point exceptions would have around a call into the DLL:
//
//   int zq_guarded_call(void (*body)(void*), void* arg, unsigned* code)
//
// calls body(arg). If body returns, the result is 0. If an exception is
// raised anywhere below (inside the DLL, say), the system finds the handler
// only by walking the stack from where it was raised back to this frame:
// through the DLL's functions by their unwind tables on x86-64, along the
// chain of registration records at fs:0 on x86. The handler takes
// floating-point exceptions only: it stores the exception code in *code,
// unwinds the frames below and resumes here, and the result is 1.
//
// On x86-64, xmm6..xmm15 and the callee-saved general registers hold known
// values across the call, and 2 is added to the result when any of them is
// changed when control is back here: unwinding restores them from what the
// unwind tables say each function saved where. On x86 a handler restores
// nothing (there is no unwinding of registers), so this frame restores its
// own.
#pragma once

#include <windows.h>

#include <cstdint>

extern "C" int zq_guarded_call(void (*body)(void*), void* arg, unsigned* code);
// Where the handler resumes: a code label, declared as bytes so that its
// address is a plain pointer.
extern "C" char zq_guard_landing[];

inline bool zq_is_fp_exception(DWORD code) {
  switch (code) {
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case STATUS_FLOAT_MULTIPLE_FAULTS:
    case STATUS_FLOAT_MULTIPLE_TRAPS:
      return true;
    default:
      return false;
  }
}

#define ZQ_SG_STR2(x) #x
#define ZQ_SG_STR(x) ZQ_SG_STR2(x)
#define ZQ_SG_SYM(name) ZQ_SG_STR(__USER_LABEL_PREFIX__) #name

#if defined(__x86_64__)

// The frame of zq_guarded_call: 8 pushed registers, then 200 bytes: 32 of
// home space for the callee, xmm6..xmm15 at 32..191, the code pointer at 192.
// Its establisher frame (what the handler gets) is %rsp after the prologue.
constexpr unsigned kZqGuardCodeSlot = 192;

extern "C" __attribute__((used)) EXCEPTION_DISPOSITION zq_guard_handler(
    EXCEPTION_RECORD* rec, void* frame, CONTEXT* context, void* dispatcher) {
  if ((rec->ExceptionFlags & EXCEPTION_UNWIND) != 0 || !zq_is_fp_exception(rec->ExceptionCode)) {
    return ExceptionContinueSearch;
  }
  unsigned* code = nullptr;
  __builtin_memcpy(&code, static_cast<char*>(frame) + kZqGuardCodeSlot, sizeof code);
  *code = rec->ExceptionCode;
  // Unwinds every frame below this one and continues at the landing with
  // %rsp = frame and %rax = 1; it does not return.
  RtlUnwindEx(frame, zq_guard_landing, rec, reinterpret_cast<void*>(1),
              context, static_cast<DISPATCHER_CONTEXT*>(dispatcher)->HistoryTable);
  return ExceptionContinueSearch;
}

// xmmN holds the 64-bit pattern 0x7a71'0000'0000'00NN in both halves; a
// general register holds 0x7a71'0000'0000'01NN (NN: its push order).
#define ZQ_SG_XMM(n, nn)                               \
  "  movabsq $0x7a710000000000" #nn ", %rax\n"         \
  "  movq %rax, %xmm" #n "\n"                          \
  "  punpcklqdq %xmm" #n ", %xmm" #n "\n"
#define ZQ_SG_XMM_CHECK(n, nn)                         \
  "  movabsq $0x7a710000000000" #nn ", %rdx\n"         \
  "  movq %rdx, %xmm0\n"                               \
  "  punpcklqdq %xmm0, %xmm0\n"                        \
  "  pcmpeqd %xmm" #n ", %xmm0\n"                      \
  "  pmovmskb %xmm0, %edx\n"                           \
  "  cmpl $0xffff, %edx\n"                             \
  "  jne 3f\n"
#define ZQ_SG_GPR(reg, n) "  movabsq $0x7a7100000000010" #n ", %" #reg "\n"
#define ZQ_SG_GPR_CHECK(reg, n)                        \
  "  movabsq $0x7a7100000000010" #n ", %rdx\n"         \
  "  cmpq %rdx, %" #reg "\n"                           \
  "  jne 3f\n"
#define ZQ_SG_EACH_GPR(m) \
  m(rbp, 0) m(rbx, 1) m(rsi, 2) m(rdi, 3) m(r12, 4) m(r13, 5) m(r14, 6) m(r15, 7)
#define ZQ_SG_EACH_XMM(m) \
  m(6, 06) m(7, 07) m(8, 08) m(9, 09) m(10, 10) m(11, 11) m(12, 12) m(13, 13) m(14, 14) m(15, 15)

__asm__(
    ".text\n"
    ".globl zq_guarded_call\n"
    ".def zq_guarded_call; .scl 2; .type 32; .endef\n"
    ".seh_proc zq_guarded_call\n"
    "zq_guarded_call:\n"
    "  pushq %rbp\n  .seh_pushreg %rbp\n"
    "  pushq %rbx\n  .seh_pushreg %rbx\n"
    "  pushq %rsi\n  .seh_pushreg %rsi\n"
    "  pushq %rdi\n  .seh_pushreg %rdi\n"
    "  pushq %r12\n  .seh_pushreg %r12\n"
    "  pushq %r13\n  .seh_pushreg %r13\n"
    "  pushq %r14\n  .seh_pushreg %r14\n"
    "  pushq %r15\n  .seh_pushreg %r15\n"
    "  subq $200, %rsp\n  .seh_stackalloc 200\n"
    "  movaps %xmm6, 32(%rsp)\n  .seh_savexmm %xmm6, 32\n"
    "  movaps %xmm7, 48(%rsp)\n  .seh_savexmm %xmm7, 48\n"
    "  movaps %xmm8, 64(%rsp)\n  .seh_savexmm %xmm8, 64\n"
    "  movaps %xmm9, 80(%rsp)\n  .seh_savexmm %xmm9, 80\n"
    "  movaps %xmm10, 96(%rsp)\n  .seh_savexmm %xmm10, 96\n"
    "  movaps %xmm11, 112(%rsp)\n  .seh_savexmm %xmm11, 112\n"
    "  movaps %xmm12, 128(%rsp)\n  .seh_savexmm %xmm12, 128\n"
    "  movaps %xmm13, 144(%rsp)\n  .seh_savexmm %xmm13, 144\n"
    "  movaps %xmm14, 160(%rsp)\n  .seh_savexmm %xmm14, 160\n"
    "  movaps %xmm15, 176(%rsp)\n  .seh_savexmm %xmm15, 176\n"
    "  .seh_handler zq_guard_handler, @except\n"
    "  .seh_endprologue\n"
    "  movq %r8, 192(%rsp)\n"
    "  movq %rcx, %r10\n"
    "  movq %rdx, %r11\n"
    ZQ_SG_EACH_XMM(ZQ_SG_XMM)
    ZQ_SG_EACH_GPR(ZQ_SG_GPR)
    "  movq %r11, %rcx\n"
    "  callq *%r10\n"
    "  xorl %eax, %eax\n"
    "1:\n"
    ZQ_SG_EACH_XMM(ZQ_SG_XMM_CHECK)
    ZQ_SG_EACH_GPR(ZQ_SG_GPR_CHECK)
    "  jmp 4f\n"
    "3:\n"
    "  orl $2, %eax\n"
    "4:\n"
    "  movaps 32(%rsp), %xmm6\n"
    "  movaps 48(%rsp), %xmm7\n"
    "  movaps 64(%rsp), %xmm8\n"
    "  movaps 80(%rsp), %xmm9\n"
    "  movaps 96(%rsp), %xmm10\n"
    "  movaps 112(%rsp), %xmm11\n"
    "  movaps 128(%rsp), %xmm12\n"
    "  movaps 144(%rsp), %xmm13\n"
    "  movaps 160(%rsp), %xmm14\n"
    "  movaps 176(%rsp), %xmm15\n"
    "  addq $200, %rsp\n"
    "  popq %r15\n  popq %r14\n  popq %r13\n  popq %r12\n"
    "  popq %rdi\n  popq %rsi\n  popq %rbx\n  popq %rbp\n"
    "  ret\n"
    ".globl zq_guard_landing\n"
    "zq_guard_landing:\n"
    "  jmp 1b\n"
    ".seh_endproc\n");

#undef ZQ_SG_XMM
#undef ZQ_SG_XMM_CHECK
#undef ZQ_SG_GPR
#undef ZQ_SG_GPR_CHECK
#undef ZQ_SG_EACH_GPR
#undef ZQ_SG_EACH_XMM

#elif defined(__i386__)

// The frame of zq_guarded_call, from its %ebp: saved %ebx, %esi, %edi at -4,
// -8, -12, the code pointer at -16, and the registration record at -24
// (previous record, handler), which is the establisher frame.
constexpr unsigned kZqGuardRecordBelowEbp = 24;

extern "C" __attribute__((used)) EXCEPTION_DISPOSITION __cdecl zq_guard_handler(
    EXCEPTION_RECORD* rec, void* frame, CONTEXT* context, void*) {
  if ((rec->ExceptionFlags & EXCEPTION_UNWIND) != 0 || !zq_is_fp_exception(rec->ExceptionCode)) {
    return ExceptionContinueSearch;
  }
  char* record = static_cast<char*>(frame);
  unsigned* code = nullptr;
  __builtin_memcpy(&code, record + 8, sizeof code);
  *code = rec->ExceptionCode;
  // The handlers registered below this frame, if any, see the unwind.
  RtlUnwind(frame, nullptr, rec, nullptr);
  const auto address = [](const void* p) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(p));
  };
  context->Esp = address(record);
  context->Ebp = address(record + kZqGuardRecordBelowEbp);
  context->Eip = address(zq_guard_landing);
  context->Eax = 1;
  return ExceptionContinueExecution;
}

__asm__(
    ".text\n"
    ".globl " ZQ_SG_SYM(zq_guarded_call) "\n"
    ZQ_SG_SYM(zq_guarded_call) ":\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl 16(%ebp)\n"                              // code
    "  pushl $" ZQ_SG_SYM(zq_guard_handler) "\n"
    "  pushl %fs:0\n"
    "  movl %esp, %fs:0\n"
    "  andl $-16, %esp\n"
    "  subl $12, %esp\n"
    "  pushl 12(%ebp)\n"                              // arg
    "  call *8(%ebp)\n"
    "  xorl %eax, %eax\n"
    ".globl " ZQ_SG_SYM(zq_guard_landing) "\n"
    ZQ_SG_SYM(zq_guard_landing) ":\n"
    "  movl -24(%ebp), %ecx\n"                        // unregister
    "  movl %ecx, %fs:0\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

#else
#error "seh_guard.h is for x86 and x86-64"
#endif

#undef ZQ_SG_SYM
#undef ZQ_SG_STR
#undef ZQ_SG_STR2
