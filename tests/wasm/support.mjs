// Paths and helpers shared by the tests of the WebAssembly build. The paths
// come from ctest (tests/wasm/CMakeLists.txt).
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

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

/** Packs the staged npm package into `dir` as `npm pack` does; its manifest. */
export function pack(dir) {
  const out = execFileSync(env('ZQ_NPM'), ['pack', '--json', '--pack-destination', dir], {
    cwd: env('ZQ_NPM_DIR'),
    encoding: 'utf8',
  });
  const [packed] = JSON.parse(out);
  return { ...packed, tarball: join(dir, packed.filename) };
}

/**
 * A project in `dir` with the packed package installed under
 * node_modules/zelquant, as npm installs it, and `files` written beside.
 */
export function project(dir, tarball, files = {}, manifest = { private: true }) {
  const target = join(dir, 'node_modules', 'zelquant');
  mkdirSync(target, { recursive: true });
  execFileSync('tar', ['-xzf', tarball, '-C', target, '--strip-components=1']);
  writeFileSync(join(dir, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, name)), { recursive: true });
    writeFileSync(join(dir, name), text);
  }
  return dir;
}
