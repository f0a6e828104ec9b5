// SPDX-License-Identifier: MIT
// The named code samples of a README: fenced blocks whose info string holds a
// language and a name, as in ```js main.js. The tests run them, and fail on a
// named sample that no test took, so no sample goes unchecked.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

export class Samples {
  constructor(path) {
    this.path = path;
    this.blocks = new Map();
    this.taken = new Set();
    const text = readFileSync(path, 'utf8');
    for (const [, lang, name, code] of text.matchAll(/^```(\w+)[ \t]+(\S+)[ \t]*\n([\s\S]*?)^```[ \t]*$/gm)) {
      assert.ok(!this.blocks.has(name), `${path}: two samples named ${name}`);
      this.blocks.set(name, { lang, code });
    }
  }

  /** The code of the sample `name`. */
  get(name) {
    const block = this.blocks.get(name);
    assert.ok(block, `${this.path}: no sample \`\`\`… ${name}`);
    this.taken.add(name);
    return block.code;
  }

  assertAllTaken() {
    const left = [...this.blocks.keys()].filter((name) => !this.taken.has(name));
    assert.deepEqual(left, [], `${this.path}: samples no test runs`);
  }
}
