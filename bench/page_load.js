// How long the page takes, from opening its address in headless Chromium, until
// every card of a 300-font library is drawn in its own face; and where that time
// goes: the listing, the font transfers, and the browser's own work.
//
//   node bench/page_load.js [--fonts N] [--runs N]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { startApp } = require('../tests/page/lib/app');
const { openBrowser, waitForFaces } = require('../tests/page/lib/browser');
const { kDebianFonts } = require('../tests/page/lib/fonts');

function option(name, fallback) {
  const at = process.argv.indexOf('--' + name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}

// The Debian fonts, spread over the two user folders as a user's would be.
function placeFonts(app, count) {
  const files = ['dejavu', 'liberation', 'noto'].flatMap((dir) =>
    fs.readdirSync(path.join(kDebianFonts, dir)).sort().map((f) => path.join(kDebianFonts, dir, f)));
  if (files.length < count) throw new Error(`only ${files.length} fonts in ${kDebianFonts}`);
  let bytes = 0;
  files.slice(0, count).forEach((file, i) => {
    fs.copyFileSync(file, path.join(i % 2 ? app.dirs.desktop : app.dirs.downloads, path.basename(file)));
    bytes += fs.statSync(file).size;
  });
  return bytes;
}

const ms = (t) => `${Math.round(t)} ms`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The same requests from Node, six at a time as Chromium makes them to one host:
// what the server and the socket give without the browser.
async function serverOnly(app) {
  const origin = new URL(app.url).origin;
  const headers = { 'X-TypeSwap': new URL(app.url).searchParams.get('t') };
  const t0 = performance.now();
  const list = await (await fetch(origin + '/api/fonts', { headers })).json();
  const listed = performance.now() - t0;
  const queue = [...list];
  await Promise.all(Array.from({ length: 6 }, async () => {
    for (let f; (f = queue.shift());) await (await fetch(`${origin}/api/font?id=${f.id}`, { headers })).arrayBuffer();
  }));
  return { listed, all: performance.now() - t0 };
}

async function pageLoad(browser, url, count) {
  const page = await browser.context.newPage();
  const t0 = Date.now();
  await page.goto(url);
  await page.waitForFunction((n) => document.querySelectorAll('.card').length === n, count);
  const faces = await waitForFaces(page);
  const total = Date.now() - t0;
  if (new Set(faces).size !== count) throw new Error('not every card has a face of its own');
  const timing = await page.evaluate(() => {
    const res = performance.getEntriesByType('resource');
    const list = res.find((r) => r.name.includes('/api/fonts'));
    const fonts = res.filter((r) => r.name.includes('/api/font?'));
    return {
      html: performance.getEntriesByType('navigation')[0].responseEnd,
      list: list.responseEnd - list.startTime,
      listEnd: list.responseEnd,
      fontsEnd: Math.max(...fonts.map((r) => r.responseEnd)),
    };
  });
  await page.close();
  return { total, ...timing };
}

async function main() {
  const count = option('fonts', 300);
  const runs = option('runs', 5);
  const app = await startApp('bench');
  const browser = await openBrowser();
  try {
    const bytes = placeFonts(app, count);
    console.log(`library: ${count} fonts, ${(bytes / 1048576).toFixed(1)} MiB`);
    const server = await serverOnly(app);
    console.log(`server alone (Node client): listing ${ms(server.listed)}, listing + all files ${ms(server.all)}`);
    const results = [];
    for (let i = 0; i < runs; i++) results.push(await pageLoad(browser, app.url, count));
    for (const key of ['html', 'list', 'listEnd', 'fontsEnd', 'total']) {
      console.log(`${key.padEnd(9)} median ${ms(median(results.map((r) => r[key])))}  (${results.map((r) => ms(r[key])).join(', ')})`);
    }
    const total = median(results.map((r) => r.total));
    console.log(`page_load: every card in its own face after ${ms(total)} (median of ${runs}; goal 2000 ms)`);
  } finally {
    await browser.close();
    await app.stop();
  }
}

main().catch((e) => { console.error(e); process.exitCode = 1; });
