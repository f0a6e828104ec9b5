#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// Serves the built page on 127.0.0.1 only, with the right type for .wasm:
//
//   node web/serve.mjs [directory] [port]     (default: build/wasm/web, 8080)
//
// Refuses to start where the directory lacks a file of the page (each of
// web/ but this one, and the package's zelquant.mjs, zelquant-core.mjs and
// zelquant.wasm), naming every one missing and saying to build first; names
// the port when it is taken.
// Also imported by the page's end-to-end test.
import { createReadStream, existsSync, readdirSync } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
};

/** Serves `root`; resolves to the server and its address once it listens. */
export function serve(root, port = 0) {
  root = resolve(root);
  const server = createServer(async (req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    let file = resolve(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      await stat(file);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    res.writeHead(200, {
      'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    if (req.method === 'HEAD') res.end();
    else createReadStream(file).pipe(res);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      done({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

const kUsage = 'usage: node web/serve.mjs [directory] [port]   (default: build/wasm/web 8080)';

/** Fails with `message` (and the usage line where the arguments are wrong). */
function fail(message, code = 1) {
  console.error(`serve.mjs: ${message}`);
  if (code === 2) console.error(kUsage);
  process.exit(code);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  if (args.includes('-h') || args.includes('--help')) {
    console.log(kUsage);
    process.exit(0);
  }
  if (args.length > 2) fail(`takes at most two arguments, not ${args.length}`, 2);
  const here = fileURLToPath(new URL('.', import.meta.url));
  const root = args[0] ?? join(here, '..', 'build', 'wasm', 'web');
  const portText = args[1] ?? '8080';
  if (!/^\d{1,5}$/.test(portText) || Number(portText) > 65535) {
    fail(`the port is a whole number from 0 to 65535, not ${JSON.stringify(portText)}`, 2);
  }
  const port = Number(portText);
  // What the build puts beside the page: every file of web/ but this one,
  // and the package's entry point, its core and the module.
  const page = readdirSync(here).filter((file) => file !== 'serve.mjs').sort();
  const needed = [...page, 'zelquant.mjs', 'zelquant-core.mjs', 'zelquant.wasm'];
  const missing = needed.filter((file) => !existsSync(join(root, file)));
  if (missing.length) {
    fail(`${root} lacks ${missing.length === needed.length ? 'the page: every one of ' : ''}` +
      `${missing.join(', ')}: build the page first (cmake --workflow --preset wasm-package), ` +
      'or name the directory that holds it.');
  }
  try {
    const { url } = await serve(root, port);
    console.log(`serving ${root} at ${url}`);
  } catch (e) {
    if (e.code === 'EADDRINUSE') {
      fail(`port ${port} on 127.0.0.1 is in use (by another server, or this one already running): ` +
        `stop that, or give another port: node web/serve.mjs ${args[0] ?? 'build/wasm/web'} ${port === 65535 ? 0 : port + 1}`);
    }
    if (e.code === 'EACCES') fail(`port ${port} needs privileges this user lacks: give a port above 1023`);
    throw e;
  }
}
