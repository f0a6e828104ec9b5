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
// keeps its four exports.
test('the array module exports its entry points and memory, and imports nothing', () => {
  const bytes = readFileSync(env('ZQ_ARRAYS_WASM'));
  const module = new WebAssembly.Module(bytes);
  assert.deepEqual(WebAssembly.Module.exports(module).map((e) => `${e.kind} ${e.name}`).sort(),
    ['function arrays_chunk', 'function arrays_slots', 'function bsc_array',
      'function cdfN_simple_array', 'function pdfN_array', 'memory memory']);
  assert.deepEqual(WebAssembly.Module.imports(module), []);
  const entry = { params: ['i32', 'i32'], results: ['i32'] };
  assert.deepEqual(exportedSignatures(bytes), {
    arrays_slots: { params: [], results: ['i32'] },
    arrays_chunk: { params: [], results: ['i32'] },
    pdfN_array: entry,
    cdfN_simple_array: entry,
    bsc_array: entry,
  });
});

// Each array entry point prices on pairs: the staged kernels' square roots
// and two-lane exp (its k gathered by the shuffle below) and, for bsc,
// two-lane log.
test('the array entry points run the two-lane kernels', () => {
  const listing = execFileSync(env('ZQ_WASM_OBJDUMP'), ['-d', env('ZQ_ARRAYS_WASM')], { encoding: 'utf8' });
  const functions = listing.split(/^(?=[0-9a-f]+ func\[)/m).slice(1);
  for (const name of ['pdfN_array', 'cdfN_simple_array', 'bsc_array']) {
    const code = functions.find((f) => new RegExp(`^[0-9a-f]+ func\\[\\d+\\] <${name}>:`).test(f));
    assert.ok(code, `${name} in the disassembly`);
    assert.match(code, /\bi8x16\.shuffle 0x03020100 0x0b0a0908 0x03020100 0x0b0a0908\b/, `${name}: two-lane exp`);
    if (name === 'bsc_array') {
      assert.match(code, /\bf64x2\.sqrt\b/, 'bsc_array: two square roots at once');
      assert.match(code, /i32\.const 20\s*\n[^\n]*\|\s*i32x4\.shr_s\b/, 'bsc_array: two-lane log');
    }
  }
});

// The compiler's output goes through binaryen's optimiser after linking. If
// the barrier that keeps each pass of bsc_testsum a complete pricing stopped
// working, the passes of a group would share one square root (as they did
// with an empty asm statement as the barrier), or one exp or log. exp and log
// are inlined, two lanes at a time: a two-lane exp gathers its two k, the low
// words of x*N/ln2 + 1.5*2^52, into one vector once (an i8x16.shuffle of
// words 0 and 2), a two-lane log takes its two exponents from the high words
// (i32x4.shr_s by 20).
test('each pass of a bsc_testsum group takes its own square root, 3 exp and 1 log', () => {
  const listing = execFileSync(env('ZQ_WASM_OBJDUMP'), ['-d', env('ZQ_WASM')], {
    encoding: 'utf8',
  });
  const functions = listing.split(/^(?=[0-9a-f]+ func\[)/m).slice(1);
  const testsum = functions.find((f) => /^[0-9a-f]+ func\[\d+\] <bsc_testsum>:/.test(f));
  assert.ok(testsum, 'bsc_testsum in the disassembly');
  const count = (re) => (testsum.match(re) ?? []).length;
  const sqrtLanes = count(/\bf64\.sqrt\b/g) + 2 * count(/\bf64x2\.sqrt\b/g);
  const expPairs = count(/\bi8x16\.shuffle 0x03020100 0x0b0a0908 0x03020100 0x0b0a0908\b/g);
  const expLanes = 2 * expPairs;
  const logLanes = 2 * count(/i32\.const 20\s*\n[^\n]*\|\s*i32x4\.shr_s\b/g);
  // Eight passes per group (kPassesPerGroup in testsum.h).
  assert.ok(sqrtLanes >= 8, `${sqrtLanes} square roots in bsc_testsum`);
  assert.ok(expLanes >= 24, `${expLanes} exp lanes in bsc_testsum`);
  assert.ok(logLanes >= 8, `${logLanes} log lanes in bsc_testsum`);
});
