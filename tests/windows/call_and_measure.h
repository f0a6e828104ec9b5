// SPDX-License-Identifier: MIT
// A 32-bit x86 call made by hand, to check the __stdcall convention from the
// caller's side: zq_call_and_measure pushes `bytes` bytes of arguments (the
// first argument lowest), calls fn, and returns how far the stack pointer
// ended up from where it was before the arguments were pushed: 0 when the
// callee removed exactly them. With `result`, it pops the double the callee
// left in st(0) into *result; without, it stores eax (an int result) in
// *status.
#pragma once

#include <cstdint>

#if !defined(__i386__)
#error "call_and_measure.h is for 32-bit x86"
#endif

extern "C" int zq_call_and_measure(const void* fn, const void* args, unsigned bytes,
                                   double* result, std::uint32_t* status);

#define ZQ_CM_STR2(x) #x
#define ZQ_CM_STR(x) ZQ_CM_STR2(x)
#define ZQ_CM_NAME ZQ_CM_STR(__USER_LABEL_PREFIX__) "zq_call_and_measure"

__asm__(
    ".text\n"
    ".globl " ZQ_CM_NAME "\n"
    ZQ_CM_NAME ":\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl %esp, %ebx\n"        // reference stack pointer
    "  movl 16(%ebp), %ecx\n"    // bytes
    "  subl %ecx, %esp\n"
    "  movl %esp, %edi\n"
    "  movl 12(%ebp), %esi\n"    // args
    "  cld\n"
    "  rep movsb\n"
    "  movl 8(%ebp), %eax\n"
    "  call *%eax\n"
    "  movl 20(%ebp), %edx\n"
    "  testl %edx, %edx\n"
    "  jz 1f\n"
    "  fstpl (%edx)\n"           // the result, popped off the x87 stack
    "  jmp 2f\n"
    "1:\n"
    "  movl 24(%ebp), %edx\n"
    "  movl %eax, (%edx)\n"
    "2:\n"
    "  movl %esp, %eax\n"
    "  subl %ebx, %eax\n"
    "  movl %ebx, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

#undef ZQ_CM_NAME
#undef ZQ_CM_STR
#undef ZQ_CM_STR2
