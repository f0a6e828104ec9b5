// The npm package: what `npm pack` puts in it, its version, and that a
// project that installs it can import it by name and type-check against it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { env } from './support.mjs';

let work;
let packed;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'zq-package-'));
  const out = execFileSync(env('ZQ_NPM'), ['pack', '--json', '--pack-destination', work], {
    cwd: env('ZQ_NPM_DIR'),
    encoding: 'utf8',
  });
  [packed] = JSON.parse(out);
});
after(() => rmSync(work, { recursive: true, force: true }));

// A project with the packed package installed under node_modules/zelquant.
function project(name) {
  const dir = join(work, name);
  const target = join(dir, 'node_modules', 'zelquant');
  mkdirSync(target, { recursive: true });
  execFileSync('tar', ['-xzf', join(work, packed.filename), '-C', target, '--strip-components=1']);
  writeFileSync(join(dir, 'package.json'), '{"type": "module", "private": true}\n');
  return dir;
}

function typescriptCompiler() {
  const require = createRequire(import.meta.url);
  try {
    return require.resolve('typescript/bin/tsc');
  } catch {
    throw new Error('typescript is missing: run `npm ci` in tests/wasm (scripts/test.sh does)');
  }
}

test('holds the module, the wrapper, its types, the README and the licence, nothing else', () => {
  assert.equal(packed.name, 'zelquant');
  assert.deepEqual(packed.files.map((f) => f.path).sort(),
    ['LICENSE', 'README.md', 'package.json', 'zelquant.d.ts', 'zelquant.mjs', 'zelquant.wasm']);
});

test('is MIT-licensed, with the licence text of the repository', () => {
  const manifest = JSON.parse(readFileSync(join(env('ZQ_NPM_DIR'), 'package.json'), 'utf8'));
  assert.equal(manifest.license, 'MIT');
  assert.equal(readFileSync(join(env('ZQ_NPM_DIR'), 'LICENSE'), 'utf8'),
    readFileSync(new URL('../../LICENSE', import.meta.url), 'utf8'));
});

test('has the version of the CMake project', () => {
  assert.equal(packed.version, env('ZQ_VERSION'));
});

test('is imported by name and prices', () => {
  const dir = project('app');
  writeFileSync(join(dir, 'main.mjs'), `
    import { load } from 'zelquant';
    const zq = await load();
    console.log(zq.bsc(100, 100, 1, 0.05, 0.2).toFixed(10));
  `);
  const out = execFileSync(process.execPath, ['main.mjs'], { cwd: dir, encoding: 'utf8' });
  assert.equal(out.trim(), '10.4505756193');
});

// A strict TypeScript project against the declarations, and the wrapper's own
// JSDoc types checked against its code.
test('type-checks: the declarations, a program using them, the JSDoc of the wrapper', () => {
  const dir = project('typed');
  writeFileSync(join(dir, 'main.ts'), `
    import { load, type Zelquant } from 'zelquant';
    const zq: Readonly<Zelquant> = await load(new URL('https://example.org/zelquant.wasm'));
    const price: number = zq.bsc(100, 100, 1, 0.05, 0.2);
    const sum: number = zq.bsc_testsum(100, 100, 1, 0.05, 0.2, 10);
    const n: number = zq.cdfN_simple(price) + zq.pdfN(sum);
    await load(new Uint8Array(8));
    await load(fetch('zelquant.wasm'));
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
  run(['main.ts']);
  // The wrapper reads files in Node.js: Node's types too.
  const nodeTypes = join(dirname(dirname(tsc)), '..', '@types');
  run(['node_modules/zelquant/zelquant.mjs'],
    ['--allowJs', '--checkJs', '--typeRoots', nodeTypes, '--types', 'node']);
});
