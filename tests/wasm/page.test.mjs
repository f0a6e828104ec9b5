// The web page in headless Chromium (Debian's, driven by playwright-core; no
// browser is ever downloaded): prices typed in, read off the page and compared
// with the module's own results under Node.js; bad input; the chart; and a
// screenshot (page.png in the test's build directory).
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, beforeEach, describe, test } from 'node:test';

import { serve } from '../../web/serve.mjs';
import { env } from './support.mjs';

let context;
let page;
let server;
let url;
let profile;
let zq;
const pageErrors = [];

const kDefaults = { S: '100', K: '100', T: '1', r: '0.05', sigma: '0.2' };

before(async () => {
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    throw new Error('playwright-core is missing: run `npm ci` in tests/wasm (scripts/test.sh does)');
  }
  const { load } = await import(pathToFileURL(join(env('ZQ_NPM_DIR'), 'zelquant.mjs')));
  zq = await load();
  ({ server, url } = await serve(env('ZQ_WEB_DIR')));
  profile = mkdtempSync(join(tmpdir(), 'zq-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: env('ZQ_CHROMIUM'),
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 1100, height: 860 },
  });
  page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && pageErrors.push(m.text()));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
});

after(async () => {
  await context?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

beforeEach(async () => {
  await enter(kDefaults);
});

// Types each value into its field, key by key, as a user would.
async function enter(values) {
  for (const [id, text] of Object.entries(values)) {
    const input = page.locator(`#${id}`);
    await input.fill('');
    if (text !== '') await input.pressSequentially(text);
  }
}

const text = (selector) => page.locator(selector).innerText();

async function assertNoNaN() {
  const body = await page.locator('body').innerText();
  assert.doesNotMatch(body, /NaN|Infinity|undefined/);
}

describe('prices', () => {
  const kExamples = [
    [{ S: '100', K: '100', T: '1', r: '0.05', sigma: '0.2' }, '10.4505756193'],
    [{ S: '100', K: '101', T: '1', r: '0.05', sigma: '0.2' }, '9.92761796611'],
    [{ S: '42', K: '40', T: '0.5', r: '0.1', sigma: '0.2' }, '4.75942299713'],
    [{ S: '50', K: '40', T: '0.5', r: '0.03', sigma: '0.3' }, '11.2109769141'],
    [{ S: '100', K: '100', T: '1', r: '0', sigma: '0.2' }, '7.96557924167'],
    [{ S: '10', K: '100', T: '1', r: '0.05', sigma: '0.2' }, '0'],
  ];
  for (const [inputs, expected] of kExamples) {
    const args = ['S', 'K', 'T', 'r', 'sigma'].map((k) => Number(inputs[k]));
    test(`bsc(${args.join(', ')}) ≈ ${expected}, with N(d1) and N(d2)`, async () => {
      await enter(inputs);
      const shown = await text('#price');
      // Shown to 10 decimals: the reference to within that rounding, and
      // exactly what the same module gives under Node.js.
      assert.ok(Math.abs(Number(shown) - Number(expected)) <= 0.51e-10, `price ${shown}`);
      assert.equal(shown, zq.bsc(...args).toFixed(10));
      const [S, K, T, r, sigma] = args;
      const v = Math.sqrt(T) * sigma;
      const d1 = (Math.log(S / K) + T * r) / v + v * 0.5;
      assert.equal(await text('#Nd1'), zq.cdfN_simple(d1).toFixed(10));
      assert.equal(await text('#Nd2'), zq.cdfN_simple(d1 - v).toFixed(10));
      // (The page writes a minus sign, not a hyphen.)
      assert.equal(await text('#d1'), d1.toFixed(6).replace('-', '\u2212'));
    });
  }

  test('N(d1) of the first example is the library\'s N(0.35)', async () => {
    assert.equal(await text('#d1'), '0.350000');
    assert.equal(await text('#Nd1'), zq.cdfN_simple(0.35).toFixed(10));
  });
});

describe('bad input', () => {
  const kCases = [
    ['S', '', /Enter a number/],
    ['S', 'abc', /not a number/],
    ['K', '1O0', /not a number/],
    ['r', '5%', /not a number/],
    ['sigma', '0.2.1', /not a number/],
    ['T', '-1', /cannot be negative/],
    ['sigma', '-0.2', /cannot be negative/],
    ['K', '1e999', /Too large/],
  ];
  for (const [id, bad, message] of kCases) {
    test(`${id} = "${bad}" is marked beside the field, and no price is shown`, async () => {
      await enter({ [id]: bad });
      const shown = page.locator(`#${id}-message`);
      assert.match(await shown.innerText(), message);
      assert.equal(await page.locator(`#${id}`).getAttribute('aria-invalid'), 'true');
      // Beside: to the right of the field, on the same line.
      const field = await page.locator(`#${id}`).boundingBox();
      const box = await shown.boundingBox();
      assert.ok(box.x >= field.x + field.width, 'message right of the field');
      assert.ok(box.y < field.y + field.height && box.y + box.height > field.y, 'on its line');
      assert.equal(await text('#price'), '—');
      assert.match(await text('#status'), /Correct the marked field/);
      await assertNoNaN();

      // Corrected, the message goes and the price comes back.
      await enter({ [id]: kDefaults[id] });
      assert.equal(await shown.innerText(), '');
      assert.equal(await text('#price'), '10.4505756193');
    });
  }

  test('several bad fields are each marked', async () => {
    await enter({ S: 'x', T: '-2' });
    assert.match(await text('#S-message'), /not a number/);
    assert.match(await text('#T-message'), /cannot be negative/);
    assert.equal(await text('#K-message'), '');
    assert.match(await text('#status'), /marked fields/);
    await assertNoNaN();
  });

  test('T = 0 at the money: a message where the formula has no value', async () => {
    await enter({ T: '0' });
    assert.equal(await text('#price'), '—');
    assert.match(await text('#status'), /No price/);
    await assertNoNaN();
    await enter({ S: '120' });
    assert.equal(await text('#price'), '20.0000000000');
  });
});

test('the chart draws a curve for each of three volatilities', async () => {
  const legend = await text('#legend');
  for (const vol of ['σ = 10 %', 'σ = 20 % (chosen)', 'σ = 40 %']) assert.ok(legend.includes(vol), legend);
  // Pixels in each curve's colour.
  const counts = await page.evaluate(() => {
    const canvas = document.getElementById('chart');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = { light: [0x7a, 0xa7, 0xe6], chosen: [0x1f, 0x5f, 0xbf], wide: [0xe0, 0x7b, 0x39] };
    const counts = Object.fromEntries(Object.keys(colours).map((k) => [k, 0]));
    for (let i = 0; i < data.length; i += 4) {
      for (const [name, [r, g, b]] of Object.entries(colours)) {
        if (data[i] === r && data[i + 1] === g && data[i + 2] === b) ++counts[name];
      }
    }
    return counts;
  });
  for (const [name, count] of Object.entries(counts)) assert.ok(count > 100, `${name}: ${count} pixels`);
});

test('no script errors, and a screenshot', async () => {
  await page.locator('#sigma').blur();
  await page.screenshot({ path: join(env('ZQ_OUT_DIR'), 'page.png'), fullPage: true });
  assert.deepEqual(pageErrors, []);
});
