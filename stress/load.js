'use strict';
// Load: 50 clients on /api/status, /api/fonts and /api/font at once, for a fixed
// time, while applies and restores run one after another through the API, and
// backup.json is read and checked over and over. Afterwards the registry must hold
// what it held before (plus the installed fonts' own registrations, which undo
// keeps), and no request may have failed other than with a specified reply.
//
//   node stress/load.js [--seconds 60] [--clients 50]
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { openPrefix } = require('../tests/e2e/lib/harness');
const c = require('../bench/lib/common');
const reg = require('./lib/registry');
const { tinyFont } = require('./lib/fonts');

const seconds = c.option('seconds', 60);
const clients = c.option('clients', 50);
// Applied in turn; the Debian fonts are only listed and fetched.
const kAppliedFamilies = ['Stress Sans', 'Stress Serif', 'Stress Mono'];
const kFonts = [
  '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
  '/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf',
  '/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf',
];

function call(agent, port, token, target, method = 'GET', body) {
  return new Promise((resolve) => {
    const headers = { 'X-TypeSwap': token };
    if (body !== undefined) headers['Content-Length'] = Buffer.byteLength(body);
    const req = http.request({ host: '127.0.0.1', port, path: target, method, headers, agent }, (res) => {
      const chunks = [];
      res.on('data', (b) => chunks.push(b));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
      res.on('error', (e) => resolve({ error: e.message }));
    });
    req.setTimeout(60000, () => req.destroy(new Error('no reply within 60 s')));
    req.on('error', (e) => resolve({ error: e.message }));
    req.end(body);
  });
}

async function main() {
  const wp = await openPrefix('stress-load');
  const tally = {};
  const failures = [];
  const count = (route, ok, what) => {
    const t = (tally[route] ||= { ok: 0, failed: 0 });
    if (ok) t.ok += 1;
    else {
      t.failed += 1;
      if (failures.length < 20) failures.push(`${route}: ${what}`);
    }
  };
  try {
    await reg.seedRegistry(wp);
    for (const f of kFonts) fs.copyFileSync(f, path.join(wp.paths.downloads, path.basename(f)));
    for (const family of kAppliedFamilies) {
      fs.writeFileSync(path.join(wp.paths.desktop, `${family.replace(/ /g, '')}.ttf`), tinyFont(family));
    }
    const before = await reg.snapshot(wp);
    // WINEDEBUG=err+all (say) shows Wine's own account of a crash.
    const app = await wp.start({ env: process.env.STRESS_WINEDEBUG ? { WINEDEBUG: process.env.STRESS_WINEDEBUG } : {} });
    let wineErrors = '';
    wp.child.stderr.on('data', (b) => {
      if (wineErrors.length < 100000) wineErrors += b.toString();
    });
    const agent = new http.Agent({ keepAlive: true, maxSockets: clients + 4 });
    const listing = JSON.parse((await call(agent, app.port, app.token, '/api/fonts')).body);
    const sizes = new Map(listing.map((f) => [f.id, f.size]));
    const stopAt = Date.now() + seconds * 1000;

    const client = async (n) => {
      for (let i = n; Date.now() < stopAt; ++i) {
        const pick = i % 10;
        if (pick < 5) {
          const r = await call(agent, app.port, app.token, '/api/status');
          count('status', r.status === 200 && /^\{"applied":"[^"]*","backup":(true|false),"scope":"(ui|everything|)"\}\n$/.test(String(r.body)), r.error || r.status);
        } else if (pick < 7) {
          const r = await call(agent, app.port, app.token, '/api/fonts');
          let ok = r.status === 200;
          try {
            ok = ok && JSON.parse(r.body).length === listing.length;
          } catch {
            ok = false;
          }
          count('fonts', ok, r.error || r.status);
        } else {
          const id = listing[i % listing.length].id;
          const r = await call(agent, app.port, app.token, `/api/font?id=${id}`);
          count('font', r.status === 200 && r.body.length === sizes.get(id), r.error || r.status);
        }
      }
    };

    const applicable = listing.filter((f) => kAppliedFamilies.includes(f.family));
    let applies = 0;
    let restores = 0;
    const installed = new Set();
    const operator = async () => {
      for (let i = 0; Date.now() < stopAt; ++i) {
        const font = applicable[i % applicable.length];
        const scope = i % 2 ? 'everything' : 'ui';
        const a = await call(agent, app.port, app.token, '/api/apply', 'POST', JSON.stringify({ ID: font.id, Scope: scope }));
        count('apply', a.status === 200 && JSON.parse(a.body).family === font.family, a.error || `${a.status} ${a.body}`);
        applies += 1;
        const record = reg.checkBackupFile(wp.paths.backupJson);
        if (record) record.installed.forEach((n) => installed.add(JSON.stringify(n)));
        const r = await call(agent, app.port, app.token, '/api/restore', 'POST');
        count('restore', r.status === 200 && String(r.body) === '{"ok":true}\n', r.error || `${r.status} ${r.body}`);
        restores += 1;
      }
    };

    const reads = { whole: 0, absent: 0, bad: 0 };
    const reader = async () => {
      while (Date.now() < stopAt) {
        try {
          if (reg.checkBackupFile(wp.paths.backupJson)) reads.whole += 1;
          else reads.absent += 1;
        } catch (e) {
          reads.bad += 1;
          if (failures.length < 20) failures.push(e.message);
        }
        await new Promise((r) => setTimeout(r, 5));
      }
    };

    const t0 = Date.now();
    const cpu0 = c.procStats(app.pid).cpu;
    await Promise.all([...Array.from({ length: clients }, (_, n) => client(n)), operator(), reader()]);
    const wall = (Date.now() - t0) / 1000;
    if (wp.child.exitCode !== null || wp.child.signalCode !== null) {
      throw new Error(`TypeSwap.exe ended during the run: code ${wp.child.exitCode}, signal ${wp.child.signalCode}; ` +
        `${JSON.stringify(tally)}; first failures: ${failures.join(' | ')}\n${wineErrors}`);
    }
    const stats = c.procStats(app.pid);

    // Whatever the last round left, the final restore puts it back.
    const status = JSON.parse((await call(agent, app.port, app.token, '/api/status')).body);
    if (status.backup) {
      const r = await call(agent, app.port, app.token, '/api/restore', 'POST');
      count('restore', r.status === 200, r.error || r.status);
    }
    agent.destroy();
    const exited = await c.withTimeout(wp.api('/api/quit').then(() => wp.exited), 20000, 'quit');
    await wp.stop();
    const after = await reg.snapshot(wp);
    const diff = reg.compare(before, after, installed);

    const total = Object.values(tally).reduce((s, t) => s + t.ok + t.failed, 0);
    const failed = Object.values(tally).reduce((s, t) => s + t.failed, 0);
    const rows = Object.entries(tally).map(([route, t]) => `| ${route} | ${t.ok} | ${t.failed} |`).join('\n');
    const text = `
### Load: ${clients} clients for ${seconds} s, applies and restores running

Command: \`make stress\` (this part: \`node stress/load.js --seconds ${seconds} --clients ${clients}\`).
Machine: ${c.machine()}. Date: ${c.today()}.

${clients} keep-alive clients loop over /api/status (5 in 10), /api/fonts (2 in 10) and
/api/font (3 in 10, each of the ${listing.length} listed fonts in turn) while one more client
applies (three fonts in turn, scope ui and everything alternately) and restores,
one after the other, and a reader opens and checks backup.json every 5 ms. The
registry is seeded like Windows 11 (${Object.keys(reg.kSeedFonts).length} registrations: the Segoe UI family
and its skipped relatives, the document families, collections, symbol fonts, names
outside ASCII; and ${before.subst.size} substitutions, Wine's own included).

| route | answered as specified | failed |
|---|---|---|
${rows}

- ${total} requests in ${wall.toFixed(1)} s (${(total / wall).toFixed(0)}/s), ${failed} failed; ${applies} applies, ${restores} restores.
- The exe: ${((stats.cpu - cpu0) / wall * 100).toFixed(0)} % CPU, peak working set (VmHWM) ${(stats.hwmKb / 1024).toFixed(1)} MiB, ${stats.threads} threads at the end; quit with exit code ${exited.code}.
- backup.json read ${reads.whole + reads.absent + reads.bad} times: ${reads.whole} whole records, ${reads.absent} absent (between a restore and the next apply), ${reads.bad} not whole.
- After the final restore, both keys compared value by value (\`wine reg export\`, type and bytes) with their state before the run: ${diff.length === 0 ? 'identical, apart from the installed fonts\' own registrations (' + [...installed].join(', ') + '), which undo keeps by design' : diff.length + ' differences'}.
${failures.length ? '\nFirst failures:\n' + failures.map((f) => `- ${String(f).trim()}`).join('\n') : ''}
${diff.length ? '\nRegistry differences:\n' + diff.slice(0, 20).map((d) => `- ${d}`).join('\n') : ''}
`;
    c.writeSection('stress-load', text);
    process.stdout.write(text);
    if (failed || reads.bad || diff.length || exited.code !== 0) process.exitCode = 1;
  } finally {
    await wp.dispose();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
