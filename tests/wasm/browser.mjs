// SPDX-License-Identifier: MIT
// Debian's Chromium, headless, driven by playwright-core (which never
// downloads a browser of its own), with a fresh profile each time.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { env } from './support.mjs';

/**
 * @returns {Promise<{context: import('playwright-core').BrowserContext, close: () => Promise<void>}>}
 */
export async function launchChromium(options = {}) {
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    throw new Error('playwright-core is missing: run `npm ci` in tests/wasm (scripts/test.sh does)');
  }
  const profile = mkdtempSync(join(tmpdir(), 'zq-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: env('ZQ_CHROMIUM'),
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    ...options,
  });
  // A page whose main thread is stuck fails the action instead of the whole run.
  context.setDefaultTimeout(15000);
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Opens `url` in a new page and waits until `selector` has text or the page
 * throws; gives that text, the page's uncaught errors and the other errors
 * it logged and requests that failed (but for the favicon the browser asks
 * for by itself).
 */
export async function readPage(context, url, selector = 'body') {
  const page = await context.newPage();
  const errors = [];
  const logged = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) logged.push(m.text());
  });
  page.on('response', (r) => {
    if (r.status() >= 400 && new URL(r.url()).pathname !== '/favicon.ico') {
      logged.push(`${r.url()}: HTTP ${r.status()}`);
    }
  });
  page.on('requestfailed', (r) => logged.push(`${r.url()}: ${r.failure()?.errorText}`));
  try {
    await page.goto(url);
    const deadline = Date.now() + 15000;
    let text = '';
    while (!text && !errors.length && Date.now() < deadline) {
      await page.waitForTimeout(50);
      text = ((await page.locator(selector).textContent()) ?? '').trim();
    }
    return { text, errors, logged };
  } finally {
    await page.close();
  }
}
