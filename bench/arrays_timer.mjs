// SPDX-License-Identifier: MIT
// Times the package's array bsc against a plain JavaScript loop of the same
// formula (Math.exp, Math.log), and against a loop of per-call bsc, on the
// same options (bench/arrays_rounds.mjs), under Node.js or in Chromium:
//
//   node bench/arrays_timer.mjs [--npm build/wasm/npm] [--n 1000000] [--rounds 15]
//                               [--browser /usr/bin/chromium]
//
// In Chromium (headless, Debian's, driven by playwright-core from
// tests/wasm/node_modules: run `npm ci` there first) the same rounds run in a
// page served from 127.0.0.1. Prints the median ns per option of each row and
// its ratio to the JavaScript loop's, with the minima beside them.
import { mkdtempSync, copyFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { serve } from '../web/serve.mjs';
import { timeRounds } from './arrays_rounds.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const usage = 'usage: node bench/arrays_timer.mjs [--npm DIR] [--n COUNT] [--rounds R] [--browser CHROMIUM]';
let values;
try {
  ({ values } = parseArgs({
    options: {
      npm: { type: 'string', default: join(here, '..', 'build', 'wasm', 'npm') },
      n: { type: 'string', default: '1000000' },
      rounds: { type: 'string', default: '15' },
      browser: { type: 'string' },
    },
  }));
} catch (e) {
  console.error(`${e.message}\n${usage}`);
  process.exit(2);
}
const n = Number(values.n);
const rounds = Number(values.rounds);
if (!Number.isInteger(n) || n < 1 || !Number.isInteger(rounds) || rounds < 1) {
  console.error(`--n and --rounds take whole numbers from 1\n${usage}`);
  process.exit(2);
}
const npm = resolve(values.npm);

async function inNode() {
  const zelquant = await import(pathToFileURL(join(npm, 'zelquant-node.mjs')).href);
  return { engine: `Node.js ${process.versions.node} (V8 ${process.versions.v8})`,
    times: await timeRounds(zelquant, { n, rounds, now: () => performance.now() }) };
}

async function inChromium(executablePath) {
  const require = createRequire(join(here, '..', 'tests', 'wasm', 'package.json'));
  const { chromium } = require('playwright-core');
  // The package and the rounds, served from one directory.
  const root = mkdtempSync(join(tmpdir(), 'zq-bench-'));
  for (const file of readdirSync(npm)) copyFileSync(join(npm, file), join(root, file));
  copyFileSync(join(here, 'arrays_rounds.mjs'), join(root, 'arrays_rounds.mjs'));
  const { server, url } = await serve(root);
  const profile = mkdtempSync(join(tmpdir(), 'zq-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await context.newPage();
    await page.goto(`${url}package.json`);
    page.setDefaultTimeout(0);
    const result = await page.evaluate(async ([base, settings]) => {
      const zelquant = await import(`${base}zelquant.mjs`);
      const { timeRounds: time } = await import(`${base}arrays_rounds.mjs`);
      return time(zelquant, { ...settings, now: () => performance.now() });
    }, [url, { n, rounds }]);
    return { engine: `Chromium ${context.browser()?.version() ?? ''}`.trim(), times: result };
  } finally {
    await context.close();
    server.close();
    rmSync(root, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  }
}

const { engine, times } = values.browser ? await inChromium(values.browser) : await inNode();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const base = median(times.js);
console.log(`${engine}: ${n} options, ${rounds} interleaved rounds; ns per option (median, minimum)`);
for (const [row, xs] of Object.entries(times)) {
  console.log(`  ${row.padEnd(9)} ${median(xs).toFixed(2).padStart(7)} ${Math.min(...xs).toFixed(2).padStart(7)}` +
    `   ${(median(xs) / base).toFixed(2)}x the JavaScript loop`);
}
