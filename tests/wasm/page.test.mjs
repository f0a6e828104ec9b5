// SPDX-License-Identifier: MIT
// The web page in headless Chromium (Debian's, driven by playwright-core; no
// browser is ever downloaded): prices typed in, read off the page and compared
// with the module's own results under Node.js; bad input; arguments where the
// formula has no price; inputs at the ends of the double range; a phone's
// width; the page opened from disk; and a screenshot (page.png in the test's
// build directory).
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, beforeEach, describe, test } from 'node:test';

import { serve } from '../../web/serve.mjs';
import { launchChromium } from './browser.mjs';
import { env, referenceCases } from './support.mjs';

let browser;
let page;
let server;
let url;
let zq;
const pageErrors = [];
const kWide = { width: 1100, height: 860 };
const kArgs = ['S', 'K', 'T', 'r', 'sigma'];

const kDefaults = { S: '100', K: '100', T: '1', r: '0.05', sigma: '0.2' };

before(async () => {
  const { load } = await import(pathToFileURL(join(env('ZQ_NPM_DIR'), 'zelquant-node.mjs')));
  zq = await load();
  ({ server, url } = await serve(env('ZQ_WEB_DIR')));
  browser = await launchChromium({ viewport: kWide });
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && pageErrors.push(m.text()));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
});

after(async () => {
  await browser?.close();
  server?.close();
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
  // The bsc cases of the reference table, typed into the fields.
  const kExamples = referenceCases()
    .filter(([name]) => name === 'bsc')
    .map(([, args, expected]) => [Object.fromEntries(kArgs.map((k, i) => [k, String(args[i])])), expected]);
  for (const [inputs, expected] of kExamples) {
    const args = kArgs.map((k) => Number(inputs[k]));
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
      assert.equal(await text('#price'), zq.bsc(...kArgs.map((k) => Number(kDefaults[k]))).toFixed(10));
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

});

// Arguments the page accepts but where bsc has no finite price: each case
// says which step has no value.
describe('no price', () => {
  const kCases = [
    [{ S: '0', K: '0' }, /with S = 0 and K = 0, S\/K is 0\/0/],
    [{ S: '0', K: '0', T: '0' }, /with S = 0 and K = 0, S\/K is 0\/0/],
    [{ r: '-1000' }, /discount factor e⁻ʳᵀ is too large/],
    [{ K: '0', r: '-1000' }, /discount factor e⁻ʳᵀ is too large/],
    [{ sigma: '1e300', T: '1e200' }, /σ√T is too large/],
    [{ r: '-1e300', T: '1e10' }, /r·T is too large/],
    [{ K: '-0' }, /a strike of −0 makes S\/K = −∞, which has no logarithm\. Type 0 for a zero strike/],
    [{ K: '-0', S: '0' }, /with S = 0 and K = 0, S\/K is 0\/0/],
  ];
  for (const [inputs, message] of kCases) {
    test(`${JSON.stringify(inputs)}: ${message.source}`, async () => {
      await enter(inputs);
      const args = kArgs.map((k) => Number(inputs[k] ?? kDefaults[k]));
      assert.ok(!Number.isFinite(zq.bsc(...args)), 'bsc has a price here');
      assert.equal(await text('#price'), '—');
      assert.match(await text('#status'), message);
      await assertNoNaN();
    });
  }

  // Deep out of the money, as the library gives it (no clamping), in words.
  test('a price slightly below zero is said to be so', async () => {
    const inputs = { S: '100', K: '146.5409792992926', T: '0.4552823301396753', r: '0.03706892330836964',
      sigma: '0.06800972189060474' };
    await enter(inputs);
    const price = zq.bsc(...kArgs.map((k) => Number(inputs[k])));
    assert.ok(price < 0, `bsc = ${price}`);
    assert.equal(await text('#price'), price.toExponential(9).replace('-', '−').replace('-', '−'));
    assert.match(await text('#status'),
      /came out slightly below zero: deep out of the money the true price is a tiny positive number.*does not clamp it/);
    await enter(kDefaults);
    assert.doesNotMatch(await text('#status'), /below zero/);
  });

  // Where σ√T is zero the library takes the limit as it goes to +0: d1 and
  // d2 are +∞, −∞ or 0 as ln(S/K) + rT is positive, negative or zero.
  const kAtTheLimit = [
    [{ T: '0', S: '120' }, { price: '20.0000000000', d1: '+∞' }],
    [{ T: '0', S: '80' }, { price: '0.0000000000', d1: '−∞' }],
    [{ T: '0' }, { price: '0.0000000000', d1: '0.000000' }],
    [{ sigma: '0', r: '0' }, { price: '0.0000000000', d1: '0.000000' }],
    [{ sigma: '0', S: '120' }, { d1: '+∞' }],
  ];
  for (const [inputs, shown] of kAtTheLimit) {
    test(`${JSON.stringify(inputs)}: σ√T = 0, priced at the limit`, async () => {
      await enter(inputs);
      const args = kArgs.map((k) => Number(inputs[k] ?? kDefaults[k]));
      assert.equal(await text('#price'), zq.bsc(...args).toFixed(10));
      for (const [id, value] of Object.entries(shown)) assert.equal(await text(`#${id}`), value, id);
      assert.equal(await text('#d2'), await text('#d1'));
      assert.match(await text('#status'), /Discount factor/);
    });
  }
});

// A zero typed with a minus sign is that zero: the page shows what the
// library gives for it, the same as for +0 where the library's result is.
describe('signed zeros', () => {
  const kFields = ['#price', '#d1', '#d2', '#Nd1', '#Nd2', '#status'];
  const kCases = [
    [{ S: '110', T: '-0' }, { S: '110', T: '0' }],
    [{ S: '90', T: '-0' }, { S: '90', T: '0' }],
    [{ sigma: '-0' }, { sigma: '0' }],
    [{ sigma: '-0', S: '90' }, { sigma: '0', S: '90' }],
    [{ r: '-0' }, { r: '0' }],
    [{ S: '-0' }, { S: '0' }],
  ];
  for (const [negative, positive] of kCases) {
    test(`${JSON.stringify(negative)} shows as ${JSON.stringify(positive)}`, async () => {
      await enter(positive);
      const shown = await Promise.all(kFields.map(text));
      await enter({ ...kDefaults, ...negative });
      assert.deepEqual(await Promise.all(kFields.map(text)), shown);
      assert.equal(await text('#price'),
        zq.bsc(...kArgs.map((k) => Number(negative[k] ?? kDefaults[k]))).toFixed(10));
      await assertNoNaN();
    });
  }
});

// Values too small for 10 decimals are shown in exponent form with 10
// significant digits (and none reads as 0.0000000000 unless it is zero).
describe('tiny values', () => {
  const kFixed = /^\d+\.\d{10}$/;
  const kExponent = /^\d\.\d{9}e−\d+$/;
  const kCases = [
    // S = K near the smallest doubles: a subnormal price.
    [{ S: '1e-310', K: '1e-310' }, { price: kExponent, Nd1: kFixed, Nd2: kFixed }],
    [{ S: '1e-300', K: '1e-300' }, { price: kExponent, Nd1: kFixed, Nd2: kFixed }],
    // Far out of the money: a price of about 1e-6, N(d1) and N(d2) below 1e-4.
    [{ S: '10', K: '50', T: '0.5', sigma: '0.5' }, { price: kExponent, Nd1: kExponent, Nd2: kExponent }],
    // Still shown in full with 10 decimals.
    [{ S: '0.01', K: '0.01' }, { price: kFixed, Nd1: kFixed, Nd2: kFixed }],
  ];
  for (const [inputs, forms] of kCases) {
    test(JSON.stringify(inputs), async () => {
      await enter(inputs);
      const [S, K, T, r, sigma] = kArgs.map((k) => Number(inputs[k] ?? kDefaults[k]));
      const v = Math.sqrt(T) * sigma;
      const d1 = (Math.log(S / K) + T * r) / v + v * 0.5;
      const values = { price: zq.bsc(S, K, T, r, sigma), Nd1: zq.cdfN_simple(d1), Nd2: zq.cdfN_simple(d1 - v) };
      for (const [id, form] of Object.entries(forms)) {
        const shown = await text(`#${id}`);
        assert.match(shown, form, `${id} = ${values[id]}`);
        const digits = form === kFixed ? values[id].toFixed(10) : values[id].toExponential(9);
        assert.equal(Number(shown.replace('−', '-')), Number(digits), `${id} = ${values[id]}`);
      }
      assert.match(await text('#status'), /Discount factor/);
    });
  }
});

// Inputs up to the largest double and down to the smallest: the page stays
// responsive (a stuck main thread fails the typing itself), the axes end at
// finite values, and the chart shows its lines (where the strike is 0 the
// curves lie on the value at expiry).
describe('extreme inputs', () => {
  const kCases = [
    { K: '9e307' },
    { K: '1.7976931348623157e308', S: '1e308' },
    { S: '9e307', K: '0' },
    { S: '1.7976931348623157e308', K: '0' },
    { S: '1e308', K: '1e-300' },
    { K: '1e-310', S: '1e-310' },
    { K: '5e-324', S: '5e-324' },
    { S: '0', K: '0' },
    { sigma: '1e300', T: '1e10' },
    { r: '1e300' },
    { r: '-1000' },
  ];
  for (const inputs of kCases) {
    test(JSON.stringify(inputs), async () => {
      await enter(inputs);
      // Answers at once: the page is not looping.
      assert.equal(await page.evaluate(() => document.body.dataset.ready), 'true');
      const [, xTop, yTop] = (await page.locator('#chart').getAttribute('aria-label'))
        .match(/from 0 to (\S+), price from 0 to (\S+)$/);
      for (const end of [xTop, yTop]) {
        const value = Number(end.replace('−', '-'));
        assert.ok(Number.isFinite(value) && value > 0, `axis ends at ${end}`);
      }
      let drawn = 0;
      for (const hex of ['#9aa1ad', '#7aa7e6', '#1f5fbf', '#e07b39']) drawn += await colourPixels(hex);
      assert.ok(drawn > 100, `${drawn} pixels of the lines`);
      await assertNoNaN();
    });
  }
});

describe('at 320 px', () => {
  before(() => page.setViewportSize({ width: 320, height: 640 }));
  after(() => page.setViewportSize(kWide));

  const kCases = [
    {},
    { S: 'abcdefghijklmnopq', sigma: '-1', T: '' },
    { S: '1.7976931348623157e308', K: '0' },
    { S: '1e308', K: '1e308', r: '-5' },
    { K: '1.2345678901234567e-300', S: '1.2345678901234567e-300' },
  ];
  for (const inputs of kCases) {
    test(`no sideways scrolling: ${JSON.stringify(inputs)}`, async () => {
      await enter(inputs);
      const { scroll, client } = await page.evaluate(() => ({
        scroll: document.documentElement.scrollWidth,
        client: document.documentElement.clientWidth,
      }));
      assert.ok(scroll <= client, `${scroll} px of content in ${client} px`);
    });
  }
});

// Browsers load no JavaScript modules from file:// URLs.
test('opened from disk it says how to serve it', async () => {
  const local = await browser.context.newPage();
  try {
    await local.goto(pathToFileURL(join(env('ZQ_WEB_DIR'), 'index.html')).href);
    const banner = local.locator('#load-error');
    await banner.waitFor({ state: 'visible' });
    assert.match(await banner.innerText(), /over HTTP.*node web\/serve\.mjs/s);
  } finally {
    await local.close();
  }
});

/** Pixels of the chart in the colour `hex`. */
function colourPixels(hex) {
  return page.evaluate((rgb) => {
    const canvas = document.getElementById('chart');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let count = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] === rgb[0] && data[i + 1] === rgb[1] && data[i + 2] === rgb[2]) ++count;
    }
    return count;
  }, [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)));
}

test('the chart draws a curve for each of three volatilities', async () => {
  const legend = await text('#legend');
  for (const vol of ['σ = 10 %', 'σ = 20 % (chosen)', 'σ = 40 %']) assert.ok(legend.includes(vol), legend);
  const colours = { light: '#7aa7e6', chosen: '#1f5fbf', wide: '#e07b39' };
  for (const [name, hex] of Object.entries(colours)) {
    const count = await colourPixels(hex);
    assert.ok(count > 100, `${name}: ${count} pixels`);
  }
});

test('no script errors, and a screenshot', async () => {
  await page.locator('#sigma').blur();
  await page.screenshot({ path: join(env('ZQ_OUT_DIR'), 'page.png'), fullPage: true });
  assert.deepEqual(pageErrors, []);
});
