// The page: reads S, K, T, r and sigma as they are typed, shows the call price
// (bsc), d1, d2, N(d1) and N(d2) (cdfN_simple of the library), and draws the
// price against spot for three volatilities, every point priced by bsc.
import { load } from './zelquant.mjs';

/** The inputs: what each may hold, and how a bad value is reported. */
const kFields = [
  { id: 'S', name: 'Spot', minimum: 0 },
  { id: 'K', name: 'Strike', minimum: 0 },
  { id: 'T', name: 'Time to expiry', minimum: 0 },
  { id: 'r', name: 'Interest rate' },
  { id: 'sigma', name: 'Volatility', minimum: 0 },
];

const kNumber = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** @returns {{value: number} | {error: string}} */
function parseField(field, text) {
  const s = text.trim();
  if (s === '') return { error: 'Enter a number.' };
  if (!kNumber.test(s)) return { error: `“${s.length > 12 ? `${s.slice(0, 12)}…` : s}” is not a number.` };
  const value = Number(s);
  if (!Number.isFinite(value)) return { error: 'Too large.' };
  if (field.minimum !== undefined && value < field.minimum) {
    return { error: `${field.name} cannot be negative.` };
  }
  return { value };
}

// Three curves: half the chosen volatility, the chosen one, twice it.
const kCurves = [
  { factor: 0.5, color: '#7aa7e6', width: 2 },
  { factor: 1, color: '#1f5fbf', width: 3 },
  { factor: 2, color: '#e07b39', width: 2 },
];

const $ = (id) => document.getElementById(id);

function fixed(x, digits) {
  if (Number.isNaN(x)) return '—';
  if (x === Infinity) return '+∞';
  if (x === -Infinity) return '−∞';
  return x.toFixed(digits).replace('-', '−');
}

function percent(x) {
  return `${Number((x * 100).toPrecision(4))} %`;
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
  const v = Math.sqrt(T) * sigma;
  const d1 = (Math.log(S / K) + T * r) / v + v * 0.5;
  const d2 = d1 - v;
  $('price').textContent = fixed(price, 10);
  $('d1').textContent = fixed(d1, 6);
  $('d2').textContent = fixed(d2, 6);
  $('Nd1').textContent = fixed(zq.cdfN_simple(d1), 10);
  $('Nd2').textContent = fixed(zq.cdfN_simple(d2), 10);
  if (Number.isNaN(price)) {
    status.textContent = 'No price: with T = 0 or σ = 0 at the money the formula is 0/0.';
    status.classList.add('problem');
  } else {
    status.textContent = `Discount factor e⁻ʳᵀ = ${fixed(Math.exp(-r * T), 6)}`;
  }
}

function niceStep(range, count) {
  const raw = range / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  const m = raw / power;
  return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 2.5 ? 2.5 : m <= 5 ? 5 : 10) * power;
}

function label(x) {
  return Number(x.toPrecision(6)).toString().replace('-', '−');
}

function drawChart(zq, { values: p }) {
  const canvas = $('chart');
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  ctx.font = '12px system-ui, sans-serif';

  const legend = $('legend');
  if (!p) {
    ctx.fillStyle = '#5d6678';
    ctx.textAlign = 'center';
    ctx.fillText('No chart until every field holds a valid number.', width / 2, height / 2);
    legend.replaceChildren();
    return;
  }

  const { S, K, T, r, sigma } = p;
  // Spot from 0 to twice the strike (or the spot, when the strike is 0).
  const xMax = K > 0 ? 2 * K : S > 0 ? 2 * S : 100;
  const points = 240;
  const curves = kCurves.map((c) => {
    const vol = sigma * c.factor;
    const ys = [];
    for (let i = 0; i <= points; ++i) ys.push(zq.bsc((xMax * i) / points, K, T, r, vol));
    return { ...c, vol, ys };
  });
  let yMax = 0;
  for (const c of curves) for (const y of c.ys) if (y > yMax) yMax = y;
  yMax = Math.max(yMax, xMax - K, 1e-9);

  const left = 56, right = 16, top = 14, bottom = 36;
  const plotW = width - left - right, plotH = height - top - bottom;
  const xStep = niceStep(xMax, 8);
  const yStep = niceStep(yMax, 5);
  const yTop = Math.ceil(yMax / yStep) * yStep;
  const px = (x) => left + (x / xMax) * plotW;
  const py = (y) => top + plotH - (y / yTop) * plotH;

  // Grid and axes.
  ctx.strokeStyle = '#e6e9ef';
  ctx.lineWidth = 1;
  ctx.fillStyle = '#5d6678';
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  for (let y = 0; y <= yTop + yStep / 2; y += yStep) {
    ctx.beginPath();
    ctx.moveTo(left, Math.round(py(y)) + 0.5);
    ctx.lineTo(left + plotW, Math.round(py(y)) + 0.5);
    ctx.stroke();
    ctx.fillText(label(y), left - 8, py(y));
  }
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  for (let x = 0; x <= xMax + xStep / 2; x += xStep) {
    ctx.beginPath();
    ctx.moveTo(Math.round(px(x)) + 0.5, top);
    ctx.lineTo(Math.round(px(x)) + 0.5, top + plotH);
    ctx.stroke();
    ctx.fillText(label(x), px(x), top + plotH + 6);
  }
  ctx.fillText('spot S', left + plotW / 2, top + plotH + 21);

  // Value at expiry, for reference.
  ctx.save();
  ctx.setLineDash([5, 4]);
  ctx.strokeStyle = '#9aa1ad';
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.moveTo(px(0), py(0));
  ctx.lineTo(px(Math.min(K, xMax)), py(0));
  ctx.lineTo(px(xMax), py(Math.max(xMax - K, 0)));
  ctx.stroke();
  ctx.restore();

  ctx.save();
  ctx.beginPath();
  ctx.rect(left, top - 2, plotW, plotH + 4);
  ctx.clip();
  for (const c of curves) {
    ctx.strokeStyle = c.color;
    ctx.lineWidth = c.width;
    ctx.beginPath();
    let drawing = false;
    c.ys.forEach((y, i) => {
      if (!Number.isFinite(y)) {
        drawing = false;
        return;
      }
      const x = px((xMax * i) / points);
      if (drawing) ctx.lineTo(x, py(y));
      else ctx.moveTo(x, py(y));
      drawing = true;
    });
    ctx.stroke();
  }
  ctx.restore();

  // The current spot on the chosen volatility's curve.
  const price = zq.bsc(S, K, T, r, sigma);
  if (Number.isFinite(price) && S <= xMax) {
    ctx.fillStyle = '#1f5fbf';
    ctx.strokeStyle = '#fff';
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.arc(px(S), py(price), 5, 0, 2 * Math.PI);
    ctx.fill();
    ctx.stroke();
  }

  const keys = curves.map((c) => key(c.color, `σ = ${percent(c.vol)}${c.factor === 1 ? ' (chosen)' : ''}`));
  keys.push(key('#9aa1ad', 'value at expiry', true));
  keys.push(document.createTextNode(`K = ${label(K)}, T = ${label(T)}, r = ${percent(r)}`));
  legend.replaceChildren(...keys);
}

function key(color, text, dashed = false) {
  const span = document.createElement('span');
  span.className = 'key';
  const swatch = document.createElement('span');
  swatch.className = dashed ? 'swatch dashed' : 'swatch';
  swatch.style.borderTopColor = color;
  span.append(swatch, text);
  return span;
}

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
    drawChart(zq, inputs);
  };
  $('inputs').addEventListener('input', update);
  $('inputs').addEventListener('submit', (e) => e.preventDefault());
  window.addEventListener('resize', update);
  update();
  document.body.dataset.ready = 'true';
}

main();
