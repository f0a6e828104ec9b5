// SPDX-License-Identifier: MIT
// The packed npm package as its users take it: scratch projects that install
// the tarball, run by Node.js (import and require) and built by Vite (dev
// server and production build), webpack and esbuild, the builds loaded in
// Chromium. Their code is the READMEs' samples, so the samples stay true.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { serve } from '../../web/serve.mjs';
import { launchChromium, readPage } from './browser.mjs';
import { Samples } from './readme-samples.mjs';
import { env, nearReference, pack, project, referenceValue } from './support.mjs';

// What every sample prints: the price of this quote, at full precision under
// Node.js and to 10 decimals on a page.
const kQuote = [100, 100, 1, 0.05, 0.2];
const kPrice = referenceValue('bsc', kQuote);

function assertPrice(printed) {
  assert.ok(nearReference(Number(printed), kPrice), `printed ${JSON.stringify(printed)}, expected ${kPrice}`);
}
const require = createRequire(import.meta.url);

let work;
let tarball;
let browser;
const servers = [];
const npmReadme = () => new Samples(join(env('ZQ_NPM_DIR'), 'README.md'));
const samples = { npm: null, root: null, page: null };

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zq-consumers-'));
  ({ tarball } = pack(work));
  samples.npm = npmReadme();
  samples.root = new Samples(join(env('ZQ_SOURCE_DIR'), 'README.md'));
  samples.page = new Samples(join(env('ZQ_SOURCE_DIR'), 'docs', 'webassembly.md'));
  browser = await launchChromium();
});

after(async () => {
  for (const server of servers) server.close();
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

/** A scratch project named `name` with the package installed and `files`. */
function app(name, files, manifest) {
  return project(join(work, name), tarball, files, manifest);
}

/** Serves `dir` over HTTP; its URL. */
async function served(dir) {
  const { server, url } = await serve(dir);
  servers.push(server);
  return url;
}

const kPage = '<!doctype html>\n<meta charset="utf-8">\n<script type="module" src="main.js"></script>\n';

function node(dir, file) {
  return execFileSync(process.execPath, [file], { cwd: dir, encoding: 'utf8' });
}

describe('Node.js', () => {
  test('import, the README samples', () => {
    const dir = app('node-import', { 'app.mjs': samples.npm.get('app.mjs') });
    assertPrice(node(dir, 'app.mjs').split('\n')[0]);
    const root = app('node-root', { 'app.mjs': samples.root.get('app.mjs') }, { type: 'module' });
    assertPrice(node(root, 'app.mjs').split('\n')[0]);
  });

  test('arrays, the README sample', () => {
    const dir = app('node-arrays', { 'arrays.mjs': samples.npm.get('arrays.mjs') });
    const [price, ...normals] = node(dir, 'arrays.mjs').split('\n');
    assertPrice(price);
    assert.match(normals.join(' '), /^Float64Array\(3\) \[\s+0\.02499\d+,\s+0\.5000000\d+,\s+0\.97500\d+\s+\]\s*$/);
  });

  test('puts and Greeks, the README sample', () => {
    const dir = app('node-greeks', { 'greeks.mjs': samples.npm.get('greeks.mjs') });
    const [put, greeks, delta] = node(dir, 'greeks.mjs').split('\n');
    assert.match(put, /^5\.573518069393\d*$/);
    assert.match(greeks, /^-0\.36316420588\d* 0\.375238736\d* -0\.00454\d*$/);
    assert.match(delta, /^0\.636835794113\d*$/);
  });

  test('require, the README sample', () => {
    // A project of type module too: the .cjs file is CommonJS whatever the project says.
    const dir = app('node-require', { 'app.cjs': samples.npm.get('app.cjs') }, { type: 'module' });
    assertPrice(node(dir, 'app.cjs').trim());
  });
});

describe('browsers', () => {
  test('a plain page beside the package\'s files, the README sample', async () => {
    const dir = join(work, 'plain');
    cpSync(env('ZQ_NPM_DIR'), dir, { recursive: true });
    writeFileSync(join(dir, 'index.html'), samples.page.get('index.html'));
    const { text, errors, logged } = await readPage(browser.context, await served(dir));
    assert.deepEqual([...errors, ...logged], []);
    assertPrice(text);
  });
});

// Vite 8, and Vite 6 for the setting that Vite before 8 needs.
describe('Vite', () => {
  const vite = {};
  before(async () => {
    vite[8] = await import('vite');
    vite[6] = await import('vite6');
  });

  async function devServer(version, root) {
    const server = await vite[version].createServer({
      root,
      logLevel: 'silent',
      server: { host: '127.0.0.1', port: 0, strictPort: false },
    });
    await server.listen();
    servers.push({ close: () => server.close() });
    return server.resolvedUrls.local[0];
  }

  test('Vite 8 dev server with no configuration', async () => {
    const root = app('vite8-dev', { 'index.html': kPage, 'main.js': samples.npm.get('main.js') });
    const { text, errors, logged } = await readPage(browser.context, await devServer(8, root));
    assert.deepEqual([...errors, ...logged], []);
    assertPrice(text);
  });

  test('Vite 6 dev server with the README\'s configuration', async () => {
    const root = app('vite6-dev', {
      'index.html': kPage,
      'main.js': samples.npm.get('main.js'),
      'vite.config.js': samples.npm.get('vite.config.js'),
    });
    const { text, errors, logged } = await readPage(browser.context, await devServer(6, root));
    assert.deepEqual([...errors, ...logged], []);
    assertPrice(text);
  });

  // Pre-bundled by Vite 6, the wrapper looks for zelquant.wasm where the dev
  // server has only its page: the sample's catch shows the error, which names
  // the setting instead of a CompileError.
  test('Vite 6 dev server without it: the page says what to configure', async () => {
    const root = app('vite6-dev-bare', { 'index.html': kPage, 'main.js': samples.npm.get('main.js') });
    const { text, errors } = await readPage(browser.context, await devServer(6, root));
    assert.deepEqual(errors, []);
    assert.match(text, /\(text\/html\) is not a WebAssembly module.*optimizeDeps: \{ exclude: \['zelquant'\] \}/);
  });

  // The default build target, which has no top-level await.
  test('Vite 8 production build', async () => {
    const root = app('vite8-build', { 'index.html': kPage, 'main.js': samples.npm.get('main.js') });
    await vite[8].build({ root, logLevel: 'silent' });
    const { text, errors, logged } = await readPage(browser.context, await served(join(root, 'dist')));
    assert.deepEqual([...errors, ...logged], []);
    assertPrice(text);
  });
});

describe('webpack', () => {
  test('production build with no configuration of its own', async () => {
    const { default: webpack } = await import('webpack');
    const root = app('webpack', { 'main.js': samples.npm.get('main.js') });
    const stats = await new Promise((done, fail) => {
      webpack({
        context: root,
        entry: './main.js',
        mode: 'production',
        output: { path: join(root, 'dist'), filename: 'main.js' },
      }, (error, result) => (error ? fail(error) : done(result)));
    });
    assert.ok(!stats.hasErrors(), stats.toString('errors-only'));
    assert.ok(!stats.hasWarnings(), stats.toString('errors-warnings'));
    // webpack's output is a classic script.
    writeFileSync(join(root, 'dist', 'index.html'), kPage.replace(' type="module"', ''));
    const { text, errors, logged } = await readPage(browser.context, await served(join(root, 'dist')));
    assert.deepEqual([...errors, ...logged], []);
    assertPrice(text);
  });
});

describe('esbuild', () => {
  const esbuild = () => join(dirname(require.resolve('esbuild/package.json')), 'bin', 'esbuild');

  test('the README\'s command and sample', async () => {
    const root = app('esbuild', { 'esbuild-main.js': samples.npm.get('esbuild-main.js') });
    const [command, ...args] = samples.npm.get('esbuild').trim().split(/\s+/);
    assert.equal(command, 'esbuild');
    execFileSync(esbuild(), [...args, '--log-level=warning'], { cwd: root, encoding: 'utf8' });
    writeFileSync(join(root, 'dist', 'index.html'), kPage.replace('main.js', 'esbuild-main.js'));
    const { text, errors, logged } = await readPage(browser.context, await served(join(root, 'dist')));
    assert.deepEqual([...errors, ...logged], []);
    assertPrice(text);
  });

  // A browser bundle never sees node:fs or node:url; without the file
  // loader the module is not emitted, and the error says what to do.
  test('a browser bundle of the plain sample builds; loading tells what to add', async () => {
    const root = app('esbuild-plain', { 'main.js': samples.npm.get('main.js') });
    execFileSync(esbuild(), ['main.js', '--bundle', '--platform=browser', '--format=esm',
      '--outdir=dist', '--log-level=warning'], { cwd: root, encoding: 'utf8' });
    writeFileSync(join(root, 'dist', 'index.html'), kPage);
    const { text, errors } = await readPage(browser.context, await served(join(root, 'dist')));
    assert.deepEqual(errors, []);
    assert.match(text, /HTTP 404.*with esbuild, import 'zelquant\/zelquant\.wasm' with the file loader/);
  });
});

test('every named sample of the READMEs ran', () => {
  samples.npm.assertAllTaken();
  samples.root.assertAllTaken();
  samples.page.assertAllTaken();
});
