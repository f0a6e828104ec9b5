// SPDX-License-Identifier: MIT
// The module against the shared table of test vectors computed by the Linux
// library (tests/vectors/). The module uses the library's own exp and log, not
// glibc's: a result may differ from the table's, within the table's bounds
// (vectors.mjs), and for few arguments.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { env, instantiate } from './support.mjs';
import { evaluate, hex, judge, parseVectors } from './vectors.mjs';

test('the Linux results, bit for bit or within the bounds', async () => {
  const zq = await instantiate();
  const vectors = parseVectors(env('ZQ_VECTORS'));
  assert.ok(vectors.length > 7000, `${vectors.length} vectors read`);
  const differing = [];
  const outOfBound = [];
  for (const v of vectors) {
    const got = evaluate(zq, v);
    const verdict = judge(v, got);
    if (verdict === 'same') continue;
    const line = `${v.fn}(${v.args.join(', ')}${v.fn === 'bsc_testsum' ? `, ${v.n}` : ''}): ` +
      `${hex(got)}, Linux ${hex(v.result)}`;
    differing.push(line);
    if (verdict === 'out') outOfBound.push(line);
  }
  console.log(`${differing.length} of ${vectors.length} results differ from the Linux library's`);
  for (const line of differing) console.log(`  ${line}`);
  assert.deepEqual(outOfBound, []);
  // The library's own exp and log agree with glibc's for over 99 % of
  // arguments (the same rule as for the Windows builds).
  assert.ok(differing.length <= vectors.length / 50, `${differing.length} differ`);
});
