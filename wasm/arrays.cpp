// SPDX-License-Identifier: MIT
// The memory of zelquant-arrays.wasm, the npm package's second module. The
// module is the extended library's entry points (src/ext: the same objects
// as libzelquant_ext.so and zelquant_ext.dll, the exports of
// zelquant_ext.def) linked with this file; it is kept apart so that
// zelquant.wasm exports exactly the library's four functions.
//
// The wrapper (zelquant-arrays.mjs) and the module meet in `slots`: kSlots
// arrays of kChunk doubles in the module's memory. For a function of k
// arguments the wrapper writes up to kChunk elements of argument i into slot
// i (an argument that is one value for every element, that value into every
// element it uses, once for all chunks), calls the entry point with the
// slots' addresses and the count, and reads the results from the slots after
// the arguments (a Greek each, or the implied volatilities and their
// reasons as 32-bit integers). A per-call function with a result in memory
// (the Greeks, the reason of implied_vol) writes it into a slot likewise.
//
// The slots are the module's only state; an instance belongs to one
// wrapper, whose calls run one at a time on one JavaScript thread.

namespace {

constexpr int kChunk = 1024;
// Room for the Greeks: five arguments and five results.
constexpr int kSlots = 10;

alignas(16) double slots[kSlots][kChunk];

}  // namespace

extern "C" {

// The address of the slots and the number of doubles in each.
double* arrays_slots() { return &slots[0][0]; }
int arrays_chunk() { return kChunk; }

}  // extern "C"
