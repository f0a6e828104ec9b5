// SPDX-License-Identifier: MIT
// Round tick values for a chart axis from 0 to a positive finite maximum.
// However large or small the maximum, the ticks are finite, few and
// increasing, so a loop over them always ends.

/** A step of 1, 2, 2.5 or 5 times a power of ten near range / count. */
function niceStep(range, count) {
  const raw = range / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  const m = raw / power;
  return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 2.5 ? 2.5 : m <= 5 ? 5 : 10) * power;
}

/**
 * @param {number} max the largest value to show, > 0 and finite
 * @param {number} count about how many steps
 * @returns {{top: number, ticks: number[]}} the axis end (>= max, finite)
 *   and the tick values from 0 to it
 */
export function axis(max, count) {
  if (!(max > 0 && max <= Number.MAX_VALUE)) throw new RangeError(`axis: maximum ${max}`);
  const step = niceStep(max, count);
  // Subnormal ranges leave no room for round steps: only the ends.
  if (!(step > 0 && Number.isFinite(step)) || max / step > 2 * count + 1) {
    return { top: max, ticks: [0, max] };
  }
  let steps = Math.ceil(max / step);
  let top = steps * step;
  // Rounded up past the largest double: end at the maximum itself.
  if (!Number.isFinite(top)) {
    top = max;
    steps = Math.floor(max / step);
  }
  const ticks = [];
  for (let i = 0; i <= steps; ++i) ticks.push(i * step);
  return { top, ticks };
}
