// SPDX-License-Identifier: MIT
// The page: reads S, K, T, r and sigma as they are typed, shows the call price
// (bsc), d1, d2, N(d1) and N(d2) (cdfN_simple of the library), says why when
// there is no price, and draws the price against spot.
import { load } from './zelquant.mjs';
import { drawChart } from './chart.mjs';
import { kFields, parseField } from './inputs.mjs';
import { whyNoPrice } from './no-price.mjs';
import { steps } from './steps.mjs';

const $ = (id) => document.getElementById(id);

// Below this magnitude a value is shown in exponent form with as many
// significant digits as the fixed form has decimals: 1e-310 would otherwise
// read 0.0000000000, and a price of 2e-9 as 0.0000000020.
const kFixedFrom = 1e-4;

function fixed(x, digits) {
  if (Number.isNaN(x)) return '—';
  if (x === Infinity) return '+∞';
  if (x === -Infinity) return '−∞';
  const text = x !== 0 && Math.abs(x) < kFixedFrom ? x.toExponential(digits - 1) : x.toFixed(digits);
  return text.replaceAll('-', '−');
}

/** The values of the fields, or the number of fields in error. */
function readInputs() {
  const values = {};
  let errors = 0;
  for (const field of kFields) {
    const input = $(field.id);
    const parsed = parseField(field, input.value);
    $(`${field.id}-message`).textContent = parsed.error ?? '';
    input.setAttribute('aria-invalid', parsed.error ? 'true' : 'false');
    if (parsed.error) ++errors;
    else values[field.id] = parsed.value;
  }
  return errors ? { errors } : { values };
}

function showResults(zq, { values: p, errors }) {
  const status = $('status');
  status.classList.remove('problem');
  if (!p) {
    for (const id of ['price', 'd1', 'd2', 'Nd1', 'Nd2']) $(id).textContent = '—';
    status.textContent = `Correct the marked field${errors > 1 ? 's' : ''} to see the price.`;
    status.classList.add('problem');
    return;
  }
  const { S, K, T, r, sigma } = p;
  const price = zq.bsc(S, K, T, r, sigma);
  // d1 and d2 as the library forms them; N by the library's own function.
  const { d1, d2 } = steps(p);
  $('d1').textContent = fixed(d1, 6);
  $('d2').textContent = fixed(d2, 6);
  $('Nd1').textContent = fixed(zq.cdfN_simple(d1), 10);
  $('Nd2').textContent = fixed(zq.cdfN_simple(d2), 10);
  if (!Number.isFinite(price)) {
    $('price').textContent = '—';
    status.textContent = whyNoPrice(p);
    status.classList.add('problem');
    return;
  }
  $('price').textContent = fixed(price, 10);
  const discount = `Discount factor e⁻ʳᵀ = ${fixed(Math.exp(-r * T), 6)}`;
  status.textContent = price < 0 ? `${kBelowZero} ${discount}.` : discount;
}

// A price below zero, as the library gives deep out of the money.
const kBelowZero = 'This price came out slightly below zero: deep out of the money the true ' +
  'price is a tiny positive number, smaller than the error of the polynomial that gives N ' +
  '(Abramowitz & Stegun 26.2.17). The library does not clamp it, so that its result stays the ' +
  'formula\'s, bit for bit.';

async function main() {
  let zq;
  try {
    zq = await load();
  } catch (e) {
    const banner = $('load-error');
    banner.textContent = `Could not load zelquant.wasm (${e.message}). Serve this directory ` +
      'over HTTP, for example with node web/serve.mjs.';
    banner.hidden = false;
    return;
  }
  const update = () => {
    const inputs = readInputs();
    showResults(zq, inputs);
    drawChart($('chart'), $('legend'), zq, inputs.values);
  };
  $('inputs').addEventListener('input', update);
  $('inputs').addEventListener('submit', (e) => e.preventDefault());
  window.addEventListener('resize', update);
  update();
  document.body.dataset.ready = 'true';
}

main();
