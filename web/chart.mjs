// SPDX-License-Identifier: MIT
// The chart: the call price against spot, from 0 to twice the strike, for
// half, once and twice the chosen volatility, every point priced by bsc, and
// the value at expiry for reference. Both axes stay finite whatever the
// inputs, so no loop here can run away.
import { axis } from './axis.mjs';

// Three curves: half the chosen volatility, the chosen one, twice it.
const kCurves = [
  { factor: 0.5, color: '#7aa7e6', width: 2 },
  { factor: 1, color: '#1f5fbf', width: 3 },
  { factor: 2, color: '#e07b39', width: 2 },
];
const kPoints = 240;

function label(x, digits = 6) {
  if (!Number.isFinite(x)) return Number.isNaN(x) ? '—' : x > 0 ? '∞' : '−∞';
  return Number(x.toPrecision(digits)).toString().replace('-', '−');
}

function percent(x) {
  return Number.isFinite(x * 100) ? `${label(x * 100, 4)} %` : label(x);
}

/** Spot from 0 to twice the strike (or the spot, when the strike is 0). */
function spotRange(S, K) {
  const wide = K > 0 ? 2 * K : S > 0 ? 2 * S : 100;
  // Twice a strike near the largest double overflows: stop at that double.
  return Math.min(wide, Number.MAX_VALUE);
}

/**
 * @param {HTMLCanvasElement} canvas
 * @param {HTMLElement} legend
 * @param {Readonly<{bsc: Function}>} zq
 * @param {{S: number, K: number, T: number, r: number, sigma: number} | undefined} p
 */
export function drawChart(canvas, legend, zq, p) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  ctx.font = '12px system-ui, sans-serif';
  ctx.fillStyle = '#5d6678';

  if (!p) {
    canvas.setAttribute('aria-label', 'No chart');
    ctx.textAlign = 'center';
    ctx.fillText('No chart until every field holds a valid number.', width / 2, height / 2);
    legend.replaceChildren();
    return;
  }

  const { S, K, T, r, sigma } = p;
  const xMax = spotRange(S, K);
  const spot = (i) => (i === kPoints ? xMax : (xMax / kPoints) * i);
  const curves = kCurves.map((c) => {
    const vol = sigma * c.factor;
    const ys = [];
    for (let i = 0; i <= kPoints; ++i) ys.push(zq.bsc(spot(i), K, T, r, vol));
    return { ...c, vol, ys };
  });
  // The highest finite price, or the value at expiry at the right end.
  let yMax = Math.max(xMax - K, 0);
  for (const c of curves) for (const y of c.ys) if (Number.isFinite(y) && y > yMax) yMax = y;
  if (!(yMax > 0)) yMax = xMax;

  const top = 14, bottom = 36;
  const plotH = height - top - bottom;
  const y = axis(yMax, Math.max(2, Math.floor(plotH / 50)));
  const yLabels = y.ticks.map((t) => label(t));
  const left = 10 + Math.max(...yLabels.map((t) => ctx.measureText(t).width));
  // Room for half the widest spot label right of the axis's end.
  const xGuess = axis(xMax, 8);
  const right = 4 + Math.max(...xGuess.ticks.map((t) => ctx.measureText(label(t)).width)) / 2;
  const plotW = width - left - right;
  const x = axis(xMax, Math.max(2, Math.floor(plotW / 90)));
  canvas.setAttribute('aria-label', `Call price against spot S from 0 to ${label(x.top)}, ` +
    `price from 0 to ${label(y.top)}`);
  const px = (v) => left + (v / x.top) * plotW;
  const py = (v) => top + plotH - (v / y.top) * plotH;

  // Grid and axes.
  ctx.strokeStyle = '#e6e9ef';
  ctx.lineWidth = 1;
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  y.ticks.forEach((v, i) => {
    const at = Math.round(py(v)) + 0.5;
    ctx.beginPath();
    ctx.moveTo(left, at);
    ctx.lineTo(left + plotW, at);
    ctx.stroke();
    ctx.fillText(yLabels[i], left - 6, py(v));
  });
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  for (const v of x.ticks) {
    const at = Math.round(px(v)) + 0.5;
    ctx.beginPath();
    ctx.moveTo(at, top);
    ctx.lineTo(at, top + plotH);
    ctx.stroke();
    ctx.fillText(label(v), px(v), top + plotH + 6);
  }
  ctx.fillText('spot S', left + plotW / 2, top + plotH + 21);

  ctx.save();
  ctx.beginPath();
  ctx.rect(left, top - 2, plotW, plotH + 4);
  ctx.clip();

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

  for (const c of curves) {
    ctx.strokeStyle = c.color;
    ctx.lineWidth = c.width;
    ctx.beginPath();
    let drawing = false;
    c.ys.forEach((v, i) => {
      if (!Number.isFinite(v)) {
        drawing = false;
        return;
      }
      if (drawing) ctx.lineTo(px(spot(i)), py(v));
      else ctx.moveTo(px(spot(i)), py(v));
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
    ctx.arc(px(S), py(Math.min(Math.max(price, 0), y.top)), 5, 0, 2 * Math.PI);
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
