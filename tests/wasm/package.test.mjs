// SPDX-License-Identifier: MIT
// The npm package: what `npm pack` puts in it, its version, and that a
// project that installs it can import it by name and type-check against it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { env, pack, project } from './support.mjs';

let work;
let packed;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'zq-package-'));
  packed = pack(work);
});
after(() => rmSync(work, { recursive: true, force: true }));

function typescriptCompiler() {
  const require = createRequire(import.meta.url);
  try {
    return require.resolve('typescript/bin/tsc');
  } catch {
    throw new Error('typescript is missing: run `npm ci` in tests/wasm (scripts/test.sh does)');
  }
}

const kLicense = join(env('ZQ_SOURCE_DIR'), 'LICENSE');

test('holds the module, the entry points, their types and the README, nothing else', () => {
  assert.equal(packed.name, 'zelquant');
  const expected = ['README.md', 'package.json', 'zelquant-arrays.mjs', 'zelquant-arrays.wasm',
    'zelquant-core.mjs', 'zelquant-node.mjs', 'zelquant.cjs', 'zelquant.d.cts', 'zelquant.d.ts',
    'zelquant.mjs', 'zelquant.wasm'];
  if (existsSync(kLicense)) expected.unshift('LICENSE');
  assert.deepEqual(packed.files.map((f) => f.path).sort(), expected);
});

test('says its license and repository, and has an entry point for each condition', () => {
  const manifest = JSON.parse(readFileSync(join(env('ZQ_NPM_DIR'), 'package.json'), 'utf8'));
  assert.equal(manifest.license, 'MIT');
  assert.match(manifest.repository.url, /^https:\/\//);
  // Node.js: import and require each with types; everything else (browsers,
  // bundlers) the entry without Node.js built-ins.
  const root = manifest.exports['.'];
  assert.deepEqual(root.node.import, { types: './zelquant.d.ts', default: './zelquant-node.mjs' });
  assert.deepEqual(root.node.require, { types: './zelquant.d.cts', default: './zelquant.cjs' });
  assert.deepEqual(Object.keys(root), ['node', 'types', 'default']);
  assert.equal(root.default, './zelquant.mjs');
  for (const file of ['zelquant.mjs', 'zelquant-core.mjs', 'zelquant-arrays.mjs']) {
    const code = readFileSync(join(env('ZQ_NPM_DIR'), file), 'utf8');
    assert.doesNotMatch(code, /\bfrom\s+['"]node:|import\(\s*['"]node:|require\(/, file);
  }
});

test('has the version of the CMake project', () => {
  assert.equal(packed.version, env('ZQ_VERSION'));
});

// A strict TypeScript project against the declarations, and the wrapper's own
// JSDoc types checked against its code.
test('type-checks: the declarations, programs using them by import and require, the JSDoc', () => {
  const dir = project(join(work, 'typed'), packed.tarball, {}, { type: 'module', private: true });
  writeFileSync(join(dir, 'main.ts'), `
    import { load, loadArrays, type Greeks, type Zelquant, type ZelquantArrays } from 'zelquant';
    const zq: Readonly<Zelquant> = await load(new URL('https://example.org/zelquant.wasm'));
    const price: number = zq.bsc(100, 100, 1, 0.05, 0.2);
    const sum: number = zq.bsc_testsum(100, 100, 1, 0.05, 0.2, 10);
    const n: number = zq.cdfN_simple(price) + zq.pdfN(sum);
    await load(new Uint8Array(8));
    await load(fetch('zelquant.wasm'));
    await load(new Blob([]));
    const za: Readonly<ZelquantArrays> = await loadArrays();
    const strikes = new Float64Array([90, 100, 110]);
    const prices: Float64Array = za.bsc(100, strikes, 1, 0.05, 0.2);
    const into: Float64Array = za.bsc(100, strikes, 1, 0.05, 0.2, prices);
    const one: number = za.bsc(100, 100, 1, 0.05, 0.2) + za.pdfN(0) + za.cdfN_simple(0);
    // out undefined is as if left out: numbers give a number (wasm.arrays runs it)
    const alsoOne: number = za.bsc(100, 100, 1, 0.05, 0.2, undefined) + za.pdfN(0, undefined);
    const stillArray: Float64Array = za.bsc(100, strikes, 1, 0.05, 0.2, undefined);
    const densities: Float64Array = za.pdfN(strikes) && za.cdfN_simple(0, strikes);
    // @ts-expect-error: an array argument gives an array, not a number
    const notOne: number = za.bsc(100, strikes, 1, 0.05, 0.2);
    // @ts-expect-error: arrays are Float64Arrays
    za.pdfN([1, 2]);
    // @ts-expect-error: the per-call bsc takes numbers only
    zq.bsc(100, strikes, 1, 0.05, 0.2);
    const put: number = za.bsp(100, 100, 1, 0.05, 0.2);
    const greeks: Greeks<number> = za.greeks(100, 100, 1, 0.05, 0.2, { put: true });
    const deltas: Float64Array = za.greeks(100, strikes, 1, 0.05, 0.2).delta;
    // @ts-expect-error: the Greeks of arrays are arrays
    const vega: number = za.greeks(100, strikes, 1, 0.05, 0.2).vega;
    // @ts-expect-error: put is a boolean
    za.greeks(100, 100, 1, 0.05, 0.2, { put: 1 });
    const vol: number = za.implied_vol(put, 100, 100, 1, 0.05) + greeks.theta;
    console.log(into, one, alsoOne, stillArray, densities, notOne, deltas, vega, vol);
    // @ts-expect-error: bsc takes five arguments
    zq.bsc(100, 100, 1, 0.05);
    // @ts-expect-error: prices are numbers
    const text: string = zq.pdfN(n);
    // @ts-expect-error: the functions cannot be replaced
    zq.bsc = zq.bsc;
    // @ts-expect-error: load gives a promise
    load().bsc(100, 100, 1, 0.05, 0.2);
    console.log(text);
  `);
  const tsc = typescriptCompiler();
  const options = ['--noEmit', '--strict', '--target', 'es2022', '--module', 'nodenext',
    '--moduleResolution', 'nodenext', '--lib', 'es2022,dom'];
  const run = (files, extra = []) => {
    try {
      execFileSync(process.execPath, [tsc, ...options, ...extra, ...files], { cwd: dir, encoding: 'utf8' });
    } catch (e) {
      assert.fail(`tsc ${files.join(' ')}:\n${e.stdout}${e.stderr}`);
    }
  };
  // require() takes zelquant.d.cts: the same declarations.
  writeFileSync(join(dir, 'main.cts'), `
    import zelquant = require('zelquant');
    const pending: Promise<Readonly<zelquant.Zelquant>> = zelquant.load();
    zelquant.loadArrays().then((za) => za.pdfN(new Float64Array(2)).length);
    pending.then((zq) => zq.bsc(100, 100, 1, 0.05, 0.2).toFixed(10));
    // @ts-expect-error: load gives a promise
    zelquant.load().pdfN(0);
  `);
  run(['main.ts', 'main.cts']);
  // The wrapper reads files in Node.js: Node's types too.
  const nodeTypes = join(dirname(dirname(tsc)), '..', '@types');
  // (Checked where they are staged: tsc does not follow JavaScript imports
  // inside node_modules.)
  run(['zelquant.mjs', 'zelquant-node.mjs', 'zelquant.cjs', 'zelquant-arrays.mjs'].map((f) => join(env('ZQ_NPM_DIR'), f)),
    ['--allowJs', '--checkJs', '--typeRoots', nodeTypes, '--types', 'node']);
});

// The size comes from the build: the npm README has it filled in, and the
// project's page docs/webassembly.md must give the same (the target
// zelquant_readme_size writes it there).
test('the READMEs give the module\'s size as built', () => {
  const bytes = statSync(env('ZQ_WASM')).size.toLocaleString('en-US');
  const npm = readFileSync(join(env('ZQ_NPM_DIR'), 'README.md'), 'utf8');
  assert.match(npm, new RegExp(`module of ${bytes} bytes`));
  assert.doesNotMatch(npm, /@\w+@/);
  const project = readFileSync(join(env('ZQ_SOURCE_DIR'), 'docs', 'webassembly.md'), 'utf8');
  const [, stated] = project.match(/`zelquant\.wasm` \| the module, ([\d,]+) bytes/) ?? [];
  assert.equal(stated, bytes,
    'docs/webassembly.md: run `cmake --build --preset wasm --target zelquant_readme_size`');
});
