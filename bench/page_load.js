// How long the page takes, from opening its address in headless Chromium, until
// every card of a 300-font library is drawn in its own face; and where that time
// goes: the listing, the transfers, the browser, and the processor time that each
// side spends (on a shared machine the wall time follows the load, the processor
// time much less).
//
//   node bench/page_load.js [--fonts N] [--runs N]
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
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

// Processor seconds used so far by the live processes that `belongs` picks.
const kTicks = 100;
function cpuSeconds(belongs) {
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!belongs(pid)) continue;
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks / kTicks;
}
const readable = (file) => { try { return fs.readFileSync(file, 'latin1'); } catch { return ''; } };
const inPrefix = (root) => (pid) => readable(`/proc/${pid}/environ`).includes(`WINEPREFIX=${root}\0`);

// Our Chromium only: the process started with our profile and all its descendants
// (other Chromiums may run on a shared machine).
function ofBrowser(profile) {
  const parents = new Map();
  let root = null;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    const stat = readable(`/proc/${pid}/stat`);
    if (!stat) continue;
    parents.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (readable(`/proc/${pid}/cmdline`).includes(`--user-data-dir=${profile}\0`)) root = pid;
  }
  const ours = new Set(root ? [root] : []);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!ours.has(pid) && ours.has(parent)) { ours.add(pid); grew = true; }
    }
  }
  return (pid) => ours.has(pid);
}

const ms = (t) => `${Math.round(t)} ms`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The same requests from Node's plain HTTP client, six connections at a time as
// Chromium makes them to one host: what the server and the socket give alone.
async function serverOnly(app) {
  const { origin, searchParams } = new URL(app.url);
  const agent = new http.Agent({ keepAlive: true, maxSockets: 6 });
  const get = (p) => new Promise((resolve, reject) => {
    http.get(origin + p, { agent, headers: { 'X-TypeSwap': searchParams.get('t') } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve(Buffer.concat(chunks)));
    }).on('error', reject);
  });
  try {
    const t0 = performance.now();
    const list = JSON.parse(await get('/api/fonts'));
    const listed = performance.now() - t0;
    await Promise.all(list.map((f) => get('/api/font?id=' + f.id)));
    return { listed, all: performance.now() - t0 };
  } finally {
    agent.destroy();
  }
}

async function pageLoad(browser, app, count) {
  const page = await browser.context.newPage();
  const exe = inPrefix(app.prefix.paths.root);
  const cpu0 = { browser: cpuSeconds(ofBrowser(browser.profile)), exe: cpuSeconds(exe) };
  const t0 = Date.now();
  await page.goto(app.url);
  await page.waitForFunction((n) => document.querySelectorAll('.card').length === n, count);
  const faces = await waitForFaces(page);
  const total = Date.now() - t0;
  const cpu = { browserCpu: (cpuSeconds(ofBrowser(browser.profile)) - cpu0.browser) * 1000, exeCpu: (cpuSeconds(exe) - cpu0.exe) * 1000 };
  if (new Set(faces).size !== count) throw new Error('not every card has a face of its own');
  const timing = await page.evaluate(() => {
    const res = performance.getEntriesByType('resource');
    const list = res.find((r) => r.name.includes('/api/fonts'));
    const fonts = res.filter((r) => r.name.includes('/api/font?'));
    return {
      html: performance.getEntriesByType('navigation')[0].responseEnd,
      listEnd: list.responseEnd,
      fontsEnd: Math.max(...fonts.map((r) => r.responseEnd)),
    };
  });
  await page.close();
  return { ...timing, total, ...cpu };
}

async function main() {
  const count = option('fonts', 300);
  const runs = option('runs', 5);
  const app = await startApp('bench');
  const browser = await openBrowser();
  try {
    const bytes = placeFonts(app, count);
    console.log(`library: ${count} fonts, ${(bytes / 1048576).toFixed(1)} MiB; ` +
                `load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores`);
    const server = await serverOnly(app);
    console.log(`server alone (Node client, 6 connections): listing ${ms(server.listed)}, ` +
                `listing and every file ${ms(server.all)}`);
    const results = [];
    for (let i = 0; i < runs; i++) results.push(await pageLoad(browser, app, count));
    const rows = { html: 'page HTML in', listEnd: 'list in', fontsEnd: 'last font in', total: 'all faces drawn',
                   browserCpu: 'Chromium CPU', exeCpu: 'exe+Wine CPU' };
    for (const [key, label] of Object.entries(rows)) {
      console.log(`${label.padEnd(16)} median ${ms(median(results.map((r) => r[key])))}` +
                  `  (${results.map((r) => ms(r[key])).join(', ')})`);
    }
    console.log(`page_load: every card in its own face after ${ms(median(results.map((r) => r.total)))} ` +
                `(median of ${runs}; load average now ${os.loadavg()[0].toFixed(1)}; goal 2000 ms)`);
  } finally {
    await browser.close();
    await app.stop();
  }
}

main().catch((e) => { console.error(e); process.exitCode = 1; });
