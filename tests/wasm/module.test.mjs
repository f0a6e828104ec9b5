// SPDX-License-Identifier: MIT
// The modules' interfaces: zelquant.wasm exactly the four functions, with
// their WebAssembly signatures, and nothing imported; zelquant-arrays.wasm
// its array entry points and memory, and the two-lane kernels inside them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { env, exportedFunctions, wasmBytes } from './support.mjs';

// The exports of zelquant.def with the signatures of their C declarations.
const kExpected = exportedFunctions();

// Reads the signature of every exported function from the type, import,
// function and export sections of a module.
function exportedSignatures(bytes) {
  let pos = 8;
  const u8 = () => bytes[pos++];
  const leb = () => {
    let result = 0, shift = 0, byte;
    do {
      byte = u8();
      result += (byte & 0x7f) * 2 ** shift;
      shift += 7;
    } while (byte & 0x80);
    return result;
  };
  const name = () => {
    const length = leb();
    const s = new TextDecoder().decode(bytes.subarray(pos, pos + length));
    pos += length;
    return s;
  };
  const kValTypes = { 0x7f: 'i32', 0x7e: 'i64', 0x7d: 'f32', 0x7c: 'f64' };
  const valTypes = () => Array.from({ length: leb() }, () => kValTypes[u8()] ?? 'other');
  const limits = () => (u8() & 1 ? (leb(), leb()) : leb());

  const types = [], funcTypes = [], exports = [];
  while (pos < bytes.length) {
    const id = u8();
    const end = leb() + pos;
    if (id === 1) {
      for (let i = leb(); i > 0; --i) {
        assert.equal(u8(), 0x60, 'function type');
        types.push({ params: valTypes(), results: valTypes() });
      }
    } else if (id === 2) {
      for (let i = leb(); i > 0; --i) {
        name();
        name();
        const kind = u8();
        if (kind === 0) funcTypes.push(leb());
        else if (kind === 1) (u8(), limits());
        else if (kind === 2) limits();
        else (u8(), u8());
      }
    } else if (id === 3) {
      for (let i = leb(); i > 0; --i) funcTypes.push(leb());
    } else if (id === 7) {
      for (let i = leb(); i > 0; --i) {
        const exportName = name();
        const kind = u8();
        const index = leb();
        if (kind === 0) exports.push([exportName, types[funcTypes[index]]]);
      }
    }
    pos = end;
  }
  return Object.fromEntries(exports);
}

test('exports exactly the functions of zelquant.def and imports nothing', () => {
  const module = new WebAssembly.Module(wasmBytes());
  assert.deepEqual(
    WebAssembly.Module.exports(module).map((e) => `${e.kind} ${e.name}`).sort(),
    Object.keys(kExpected).map((name) => `function ${name}`).sort());
  assert.deepEqual(WebAssembly.Module.imports(module), []);
});

test('every export has its C signature: doubles in and out, n an i32', () => {
  assert.deepEqual(exportedSignatures(wasmBytes()), kExpected);
});

// The array functions live in a module of their own, so that the one above
// keeps its four exports: the extended library's entry points (zelquant_ext.def
// with the signatures of zelquant_ext.h: pointers and counts i32), its slots
// and memory.
test('the array module exports the extended library, its slots and memory, and imports nothing', () => {
  const bytes = readFileSync(env('ZQ_ARRAYS_WASM'));
  const module = new WebAssembly.Module(bytes);
  const ext = exportedFunctions(env('ZQ_EXT_DEF'), env('ZQ_EXT_HEADER'));
  assert.ok(Object.keys(ext).length >= 11, 'the export list');
  assert.deepEqual(WebAssembly.Module.exports(module).map((e) => `${e.kind} ${e.name}`).sort(),
    ['function arrays_chunk', 'function arrays_slots', 'memory memory',
      ...Object.keys(ext).map((name) => `function ${name}`)].sort());
  assert.deepEqual(WebAssembly.Module.imports(module), []);
  assert.deepEqual(exportedSignatures(bytes), {
    arrays_slots: { params: [], results: ['i32'] },
    arrays_chunk: { params: [], results: ['i32'] },
    ...ext,
  });
});

// The functions of a module's disassembly (wasm-objdump -d), by name.
function disassembly(path) {
  const listing = execFileSync(env('ZQ_WASM_OBJDUMP'), ['-d', path], {
    encoding: 'utf8', maxBuffer: 256 * 1024 * 1024 });
  const functions = {};
  for (const code of listing.split(/^(?=[0-9a-f]+ func\[)/m).slice(1)) {
    const name = /^[0-9a-f]+ func\[\d+\] <(\w+)>:/.exec(code)?.[1];
    if (name) functions[name] = code;
  }
  return functions;
}

// What the kernels leave in the code, inlined: each square root (f64.sqrt,
// or f64x2.sqrt for two lanes); each exp, scalar or a lane of a pair, reads
// its table entry at (k & 511) * 24; a two-lane log takes its two exponents
// from the high words (i32x4.shr_s by 20).
const kOps = (next) => new RegExp(next.map((op) => op.replace(/\./g, '\\.')).join('\\s*\\n[^\\n]*\\|\\s*'), 'g');
function work(code) {
  const count = (re) => (code.match(re) ?? []).length;
  return {
    sqrtLanes: count(/\bf64\.sqrt\b/g) + 2 * count(/\bf64x2\.sqrt\b/g),
    expLookups: count(kOps(['i32.const 511', 'i32.and', 'i32.const 24', 'i32.mul'])),
    logLanes: 2 * count(kOps(['i32.const 20', 'i32x4.shr_s'])),
    pairOps: count(/\bf64x2\.(mul|add|sub|div)\b/g),
  };
}

// Each array entry point prices on pairs: a group of eight elements takes
// its square roots, exps and logs lane by lane.
test('the array entry points run the two-lane kernels', () => {
  const functions = disassembly(env('ZQ_ARRAYS_WASM'));
  const kExpected = {
    pdfN_array: { expLookups: 8 },
    cdfN_simple_array: { expLookups: 8 },
    bsc_array: { sqrtLanes: 8, expLookups: 24, logLanes: 8 },
  };
  for (const [name, least] of Object.entries(kExpected)) {
    assert.ok(functions[name], `${name} in the disassembly`);
    const found = work(functions[name]);
    assert.ok(found.pairOps > 0, `${name}: no f64x2 arithmetic`);
    for (const [what, n] of Object.entries(least)) assert.ok(found[what] >= n, `${name}: ${found[what]} ${what}`);
  }
});

// The compiler's output goes through binaryen's optimiser after linking. If
// the barrier that keeps each pass of bsc_testsum a complete pricing stopped
// working, the passes of a group would share one square root (as they did
// with an empty asm statement as the barrier), or one exp or log.
test('each pass of a bsc_testsum group takes its own square root, 3 exp and 1 log', () => {
  const testsum = disassembly(env('ZQ_WASM')).bsc_testsum;
  assert.ok(testsum, 'bsc_testsum in the disassembly');
  const { sqrtLanes, expLookups, logLanes } = work(testsum);
  // Eight passes per group (kGroupSize of pairs, group.h).
  assert.ok(sqrtLanes >= 8, `${sqrtLanes} square roots in bsc_testsum`);
  assert.ok(expLookups >= 24, `${expLookups} exp lanes in bsc_testsum`);
  assert.ok(logLanes >= 8, `${logLanes} log lanes in bsc_testsum`);
});
