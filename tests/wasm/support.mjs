// Paths and helpers shared by the tests of the WebAssembly build. The paths
// come from ctest (tests/wasm/CMakeLists.txt).
import { readFileSync } from 'node:fs';

export function env(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through ctest (preset wasm)`);
  return value;
}

export function wasmBytes() {
  return readFileSync(env('ZQ_WASM'));
}

/** The raw exports of a fresh instance, without the wrapper. */
export async function instantiate() {
  const { instance } = await WebAssembly.instantiate(wasmBytes(), {});
  return instance.exports;
}
