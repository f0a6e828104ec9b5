// SPDX-License-Identifier: MIT
// The chart's axis ticks (web/axis.mjs) over the whole range of doubles:
// the loops that draw them end because the ticks are finite and few.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { axis } from '../../web/axis.mjs';

const kMaxima = [Number.MAX_VALUE, 1.7e308, 9e307, 1e300, 123456789, 200, 105.3, 1, 0.3,
  1e-300, 1e-310, 1e-323, Number.MIN_VALUE];

test('ticks from 0 to an end at or above the maximum, finite, increasing and few', () => {
  for (const max of kMaxima) {
    for (const count of [2, 5, 8, 20]) {
      const { top, ticks } = axis(max, count);
      const what = `axis(${max}, ${count}): top ${top}, ticks ${ticks}`;
      assert.ok(Number.isFinite(top) && top >= max, what);
      assert.ok(ticks.length >= 2 && ticks.length <= 2 * count + 2, what);
      assert.equal(ticks[0], 0, what);
      assert.ok(ticks.every((t, i) => Number.isFinite(t) && (i === 0 || t > ticks[i - 1])), what);
      assert.ok(ticks.at(-1) <= top, what);
    }
  }
});

test('round steps where there is room for them', () => {
  assert.deepEqual(axis(200, 8), { top: 200, ticks: [0, 25, 50, 75, 100, 125, 150, 175, 200] });
  assert.deepEqual(axis(105.3, 5), { top: 125, ticks: [0, 25, 50, 75, 100, 125] });
  // Rounded up, the end would pass the largest double: it ends there instead.
  assert.equal(axis(Number.MAX_VALUE, 8).top, Number.MAX_VALUE);
});

test('refuses an end that is not a positive finite number', () => {
  for (const max of [0, -1, Infinity, NaN]) assert.throws(() => axis(max, 5), RangeError);
});
