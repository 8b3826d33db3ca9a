'use strict';
// TypeSwap.exe under Wine against the minimal program of bench/reference (same
// toolchain, same flags, only a socket and one fixed reply), side by side in one
// run and one prefix:
//
//   start-up   process start to the first 200 from /api/status, alternating runs;
//   throughput /api/status and /api/font with wrk, the exe's CPU time and memory
//              (and its wineserver's) from /proc;
//   size       the stripped exe, its imports (system DLLs only);
//   memory     peak working set (VmHWM) while serving a 300-font library.
//
//   node bench/server_bench.js [--runs N] [--seconds S] [--fonts N]
// Writes the section "server" of bench/RESULTS.md and prints it.
const { spawnSync } = require('node:child_process');
const os = require('node:os');
const fs = require('node:fs');
const path = require('node:path');
const { openPrefix } = require('../tests/e2e/lib/harness');
const c = require('./lib/common');

const runs = c.option('runs', 25);
const coldRuns = c.option('cold-runs', 5);
const seconds = c.option('seconds', 10);
const fontCount = c.option('fonts', 300);
const connections = 8;
const referenceBuilt = path.join(c.repo, 'build', 'bench', 'minimal_server.exe');
const exeBuilt = path.join(c.repo, 'build', 'windows', 'TypeSwap.exe');
const fontFolders = ['dejavu', 'liberation', 'noto'].map((d) => `/usr/share/fonts/truetype/${d}`);
const previewFont = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

const fmt = (x, digits = 0) => x.toFixed(digits);
const mib = (kb) => (kb / 1024).toFixed(1);

async function startupOnce(wp, program) {
  const t0 = process.hrtime.bigint();
  const run = await c.launch(wp, program.exe, { args: program.args });
  const res = await c.request(run.port, '/api/status', { headers: { 'X-TypeSwap': run.token } });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  await c.kill(run);
  if (res.status !== 200) throw new Error(`${program.name}: status ${res.status}`);
  return ms;
}

// Rounds of one run of each program, the order rotating from round to round so
// that drift hits all alike; warm-up rounds first.
async function startupSeries(wp, programs, rounds, warmup) {
  const times = Object.fromEntries(programs.map((p) => [p.name, []]));
  for (let i = 0; i < warmup + rounds; ++i) {
    for (let k = 0; k < programs.length; ++k) {
      const program = programs[(i + k) % programs.length];
      const ms = await startupOnce(wp, program);
      if (i >= warmup) times[program.name].push(ms);
    }
  }
  return times;
}

async function startup(wp, exe, reference) {
  const programs = [
    { name: 'exe', exe },
    { name: 'ref', exe: reference },
    { name: 'refShell', exe: reference, args: ['--shell'] },
  ];
  // Without any other program in the prefix, Wine starts its desktop process
  // (explorer.exe) anew for every program that touches user32 and ends it after;
  // Windows always has it. A resident program keeps it up, as on Windows.
  const cold = await startupSeries(wp, programs.slice(0, 2), coldRuns, 1);
  const resident = await c.launch(wp, reference);
  try {
    const warm = await startupSeries(wp, programs, runs, 3);
    const ratio = (a, b) => warm[a].map((t, i) => t / warm[b][i]);
    return { warm, cold, ratios: ratio('exe', 'ref'), shellRatios: ratio('exe', 'refShell'),
      coldRatios: cold.exe.map((t, i) => t / cold.ref[i]) };
  } finally {
    await c.kill(resident);
  }
}

function parseWrk(text) {
  const num = (re) => {
    const m = re.exec(text);
    return m ? Number(m[1]) : 0;
  };
  const latency = (q) => {
    const m = new RegExp(`^\\s+${q}%\\s+([\\d.]+)(us|ms|s)`, 'm').exec(text);
    if (!m) return NaN;
    return Number(m[1]) * { us: 0.001, ms: 1, s: 1000 }[m[2]];
  };
  const errors = /Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)/.exec(text);
  return {
    rps: num(/Requests\/sec:\s+([\d.]+)/),
    requests: num(/(\d+) requests in/),
    non2xx: num(/Non-2xx or 3xx responses: (\d+)/),
    socketErrors: errors ? errors.slice(1).map(Number).reduce((a, b) => a + b, 0) : 0,
    p50: latency(50),
    p99: latency(99),
  };
}

function wrk(port, target, token) {
  const out = spawnSync('wrk', ['-t1', `-c${connections}`, `-d${seconds}s`, '--latency', '-H', `X-TypeSwap: ${token}`,
    `http://127.0.0.1:${port}${target}`], { timeout: (seconds + 60) * 1000 });
  if (out.status !== 0) throw new Error(`wrk failed: ${out.stderr}`);
  return parseWrk(out.stdout.toString());
}

// wrk against one running program, with the CPU time and memory of the program and
// of its wineserver over the run.
function measured(wp, run, target) {
  const server = c.wineserverPid(wp.paths.root);
  const before = c.procStats(run.pid);
  const serverBefore = server ? c.procStats(server).cpu : 0;
  const t0 = process.hrtime.bigint();
  const result = wrk(run.port, target, run.token);
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  const after = c.procStats(run.pid);
  return {
    ...result,
    cpu: (after.cpu - before.cpu) / wall,
    serverCpu: server ? (c.procStats(server).cpu - serverBefore) / wall : NaN,
    rssKb: after.rssKb,
    hwmKb: after.hwmKb,
  };
}

async function throughput(wp, exe, reference) {
  fs.copyFileSync(previewFont, path.join(wp.paths.fontsDir, 'DejaVuSans.ttf'));
  const app = await c.launch(wp, exe);
  const list = JSON.parse((await c.request(app.port, '/api/fonts', { headers: { 'X-TypeSwap': app.token } })).body);
  const id = list.find((f) => f.file === 'DejaVuSans.ttf').id;
  const exeStatus = measured(wp, app, '/api/status');
  const exeFont = measured(wp, app, `/api/font?id=${id}`);
  await c.kill(app);

  const refStatusRun = await c.launch(wp, reference);
  const refStatus = measured(wp, refStatusRun, '/api/status');
  await c.kill(refStatusRun);
  const refFontRun = await c.launch(wp, reference, { args: [wp.winPath(previewFont)] });
  const refFont = measured(wp, refFontRun, '/api/font');
  await c.kill(refFontRun);
  fs.rmSync(path.join(wp.paths.fontsDir, 'DejaVuSans.ttf'));
  return { exeStatus, exeFont, refStatus, refFont, fontBytes: fs.statSync(previewFont).size };
}

// The resource types at the root of the .rsrc section (3 icon, 14 icon group, 16
// version, 24 manifest).
function resourceTypes(bytes) {
  const pe = bytes.readUInt32LE(0x3c);
  const sections = pe + 24 + bytes.readUInt16LE(pe + 20);
  for (let i = 0; i < bytes.readUInt16LE(pe + 6); ++i) {
    const at = sections + 40 * i;
    if (bytes.toString('latin1', at, at + 5) !== '.rsrc') continue;
    const root = bytes.readUInt32LE(at + 20);
    const count = bytes.readUInt16LE(root + 12) + bytes.readUInt16LE(root + 14);
    return Array.from({ length: count }, (_, k) => bytes.readUInt32LE(root + 16 + 8 * k));
  }
  return [];
}

function sizeAndImports(exe) {
  const dump = spawnSync('x86_64-w64-mingw32-objdump', ['-p', exe]).stdout.toString();
  const dlls = [...dump.matchAll(/DLL Name: (\S+)/g)].map((m) => m[1]);
  const symbols = /\[Debugging information\]|\.debug_/.test(spawnSync('x86_64-w64-mingw32-objdump', ['-h', exe]).stdout.toString());
  const bytes = fs.readFileSync(exe);
  const text = bytes.toString('latin1');
  const names = { 3: 'icon', 14: 'icon group', 16: 'version', 24: 'manifest' };
  return {
    bytes: bytes.length, dlls, stripped: !symbols,
    resources: resourceTypes(bytes).map((t) => names[t] || `type ${t}`),
    asInvoker: text.includes('level="asInvoker"'),
    windows10: text.includes('{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'),
  };
}

// Fills Downloads and Desktop with the Debian fonts, then does what the page does
// when it opens: the page, the status, the listing, and every font, six at a time
// (the browser's limit per host). The peak comes from VmHWM.
async function peakMemory(wp, exe, reference) {
  const files = fontFolders.flatMap((d) => fs.readdirSync(d).filter((f) => /\.(ttf|otf)$/i.test(f)).sort().map((f) => path.join(d, f)));
  if (files.length < fontCount) throw new Error(`only ${files.length} fonts under /usr/share/fonts`);
  let libraryBytes = 0;
  files.slice(0, fontCount).forEach((file, i) => {
    fs.copyFileSync(file, path.join(i % 2 ? wp.paths.desktop : wp.paths.downloads, path.basename(file)));
    libraryBytes += fs.statSync(file).size;
  });
  const app = await c.launch(wp, exe);
  const headers = { 'X-TypeSwap': app.token };
  const idle = c.procStats(app.pid);
  const t0 = process.hrtime.bigint();
  await c.request(app.port, `/?t=${app.token}`);
  await c.request(app.port, '/api/status', { headers });
  const list = JSON.parse((await c.request(app.port, '/api/fonts', { headers })).body);
  const listedMs = Number(process.hrtime.bigint() - t0) / 1e6;
  const queue = [...list];
  let served = 0;
  await Promise.all(Array.from({ length: 6 }, async () => {
    for (let f; (f = queue.shift());) {
      const res = await c.request(app.port, `/api/font?id=${f.id}`, { headers });
      if (res.status === 200) served += res.body.length;
    }
  }));
  const allMs = Number(process.hrtime.bigint() - t0) / 1e6;
  const peak = c.procStats(app.pid);
  await c.kill(app);
  const ref = await c.launch(wp, reference);
  await c.request(ref.port, '/api/status');
  const refIdle = c.procStats(ref.pid);
  await c.kill(ref);
  return { listed: list.length, libraryBytes, served, listedMs, allMs, idle, peak, refIdle };
}

// Where the start-up time goes, from one probe (a program that timed each call with
// QueryPerformanceCounter, four runs under the same conditions, 2026-12-15): loading
// user32.dll 216–290 ms, then shell32.dll +8–17 ms, IsUserAnAdmin < 1 ms, bcrypt.dll
// 12–33 ms, CoInitializeEx 50–93 ms, ShellExecuteW "open" (which starts
// winebrowser.exe) 62–137 ms.
function startUpCause(s) {
  const own = c.median(s.warm.exe) - c.median(s.warm.refShell);
  return `Why the bare ratio is missed: the calls that start-up must make before it prints the
URL cost ${fmt(c.median(s.warm.refShell) - c.median(s.warm.ref))} ms under Wine (the two references' medians apart). Most of
it is user32.dll, which shell32.dll (IsUserAnAdmin, ShellExecuteW) pulls in: Wine
initialises its display driver on that load (here without a display, so it tries X11
and falls back), about 200–290 ms by a probe that timed each call; then COM for the
shell (50–90 ms) and the start of the browser process (60–140 ms). On Windows user32
is mapped in every desktop session already. TypeSwap's own work on top of those calls
(token, folders, listener, route table, threads) is the remaining ${fmt(own)} ms between
TypeSwap.exe and \`reference --shell\`.`;
}

function section(r) {
  const s = r.startup;
  const line = (name, xs, unit = ' ms', d = 0) =>
    `| ${name} | ${fmt(c.median(xs), d)}${unit} | ${fmt(c.quantile(xs, 0.25), d)}–${fmt(c.quantile(xs, 0.75), d)}${unit} | ${fmt(Math.min(...xs), d)}–${fmt(Math.max(...xs), d)}${unit} |`;
  const t = r.throughput;
  const row = (name, w, unit) => `| ${name} | ${fmt(w.rps)} | ${unit} | ${fmt(w.p50, 2)} / ${fmt(w.p99, 2)} ms | ${fmt(w.cpu * 100)} % | ${fmt(w.serverCpu * 100)} % | ${mib(w.rssKb)} MiB | ${w.non2xx + w.socketErrors} |`;
  const fontMBs = (w) => `${fmt((w.rps * t.fontBytes) / 2 ** 20)} MiB/s`;
  const m = r.memory;
  const z = r.size;
  return `
## TypeSwap.exe under Wine: start-up, throughput, size, memory

Machine: ${r.machine}. Date: ${r.date}. Command: \`make bench\` (this section:
\`node bench/server_bench.js --runs ${runs} --seconds ${seconds} --fonts ${fontCount}\`).
The reference is \`bench/reference/minimal_server.cpp\`, built by the same mingw-w64
compiler with the same flags (static, stripped, \`-Os\`, GUI subsystem): it opens a
listener on 127.0.0.1:0, prints its URL with WriteFile, and answers every request with
one fixed reply from memory on a thread per connection. Both run in one Wine prefix
whose wineserver is kept running (\`wineserver -p\`), as Windows is always there.

### Start-up: process start to the first 200 from /api/status

Each run is a new process: \`wine X.exe\` until its URL line arrives on standard
output, then one GET /api/status with the token. ${runs} rounds, after 3 warm-up
rounds; each round runs every program once, in an order that rotates.

| | median | middle half | range |
|---|---|---|---|
${line('TypeSwap.exe', s.warm.exe)}
${line('reference', s.warm.ref)}
${line('reference --shell', s.warm.refShell)}
${line('TypeSwap / reference, run by run', s.ratios, '×', 2)}
${line('TypeSwap / reference --shell, run by run', s.shellRatios, '×', 2)}

Target: within 1.5× of the reference. Median ratio ${fmt(c.median(s.ratios), 2)}× against the bare
reference, ${fmt(c.median(s.shellRatios), 2)}× against \`reference --shell\`, which makes only the
calls that start-up must make before it can print the URL (IsUserAnAdmin, then
CoInitializeEx and ShellExecuteW "open" of the URL).

${startUpCause(s)}

During these rounds a resident reference process keeps the Wine session up: without
any program running, Wine starts its desktop process (explorer.exe) again for every
program that touches user32, and Windows never does that. Without it (${coldRuns} rounds,
1 warm-up, no resident process): TypeSwap.exe ${fmt(c.median(s.cold.exe))} ms, reference
${fmt(c.median(s.cold.ref))} ms, median ratio ${fmt(c.median(s.coldRatios), 2)}×.

### Throughput: wrk -t1 -c${connections} -d${seconds}s on loopback

The exe and the reference share the machine's ${r.cpus} cores with wrk itself. CPU is
the process's user + system time over the run (100 % = one core), read from
/proc/PID/stat of the Wine process; Wine does much of the socket work in wineserver,
shown beside it. Memory is VmRSS at the end of the run.

| route | requests/s | bytes | p50 / p99 latency | process CPU | wineserver CPU | RSS | failed |
|---|---|---|---|---|---|---|---|
${row('TypeSwap /api/status', t.exeStatus, '41 B JSON')}
${row('reference, fixed status', t.refStatus, '41 B JSON')}
${row('TypeSwap /api/font', t.exeFont, `${t.fontBytes} B, ${fontMBs(t.exeFont)}`)}
${row('reference, same bytes from memory', t.refFont, `${t.fontBytes} B, ${fontMBs(t.refFont)}`)}

Ratios (TypeSwap / reference): status ${fmt(t.exeStatus.rps / t.refStatus.rps, 2)}×, font
${fmt(t.exeFont.rps / t.refFont.rps, 2)}× of the requests per second.

Why the ratios: a profile of the exe (perf on the Wine process under the same wrk
load) puts most of a status request into system calls: every status reads backup.json
afresh (no copy is kept between requests, by design), and with no backup Wine looks the
missing name up without regard to case, reading the folder (\`getdents64\`,
\`fstatat\` in the profile); the rest is the socket round trips both programs make.
For /api/font each request allocates a buffer of the file's size, fills it with zeros
(\`rep stosb\`, 21 % of the samples) and copies the file into it (19 %, the kernel's
copy to user memory), where the reference sends one buffer it already has (see "Page
load").

### Size and imports

\`build/windows/TypeSwap.exe\` (the \`make release\` file): ${z.bytes} bytes
(${(z.bytes / 2 ** 20).toFixed(2)} MiB; target under 2.5 MiB), ${z.stripped ? 'stripped' : 'NOT stripped'}, statically
linked. Imports (\`x86_64-w64-mingw32-objdump -p\`): ${z.dlls.join(', ')}: system DLLs
only; the others (advapi32, gdi32, user32, shell32, bcrypt, ole32) are loaded by name
from the system folder on first use. Resources: ${z.resources.join(', ')}; the manifest
${z.asInvoker ? 'asks for no elevation (asInvoker)' : 'DOES NOT say asInvoker'} and ${z.windows10 ? 'declares Windows 10 and 11' : 'DOES NOT declare Windows 10/11'}
(supportedOS {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}). The reference is ${r.refSize.bytes} bytes and
imports ${r.refSize.dlls.join(', ')}.

### Peak working set with ${m.listed} fonts

${fontCount} fonts of Debian's DejaVu, Liberation and Noto packages (${mib(m.libraryBytes / 1024)} MiB) in
Downloads and Desktop; a fresh process serves what the page asks for when it opens:
the page, /api/status, /api/fonts (${m.listed} entries, ${fmt(m.listedMs)} ms) and all
${m.listed} /api/font, six at a time (${mib(m.served / 1024)} MiB in ${fmt(m.allMs)} ms in all).

| | VmHWM (peak) | VmRSS |
|---|---|---|
| TypeSwap.exe, idle after start | ${mib(m.idle.hwmKb)} MiB | ${mib(m.idle.rssKb)} MiB |
| TypeSwap.exe, after the ${m.listed} fonts | ${mib(m.peak.hwmKb)} MiB | ${mib(m.peak.rssKb)} MiB |
| reference, idle after one request | ${mib(m.refIdle.hwmKb)} MiB | ${mib(m.refIdle.rssKb)} MiB |

Under Wine the figure includes Wine's own DLLs and heaps mapped into the process;
the reference's row is that floor.
`;
}

async function main() {
  for (const f of [exeBuilt, referenceBuilt]) if (!fs.existsSync(f)) throw new Error(`${f} is missing: make bench builds it`);
  const wp = await openPrefix('bench');
  try {
    const reference = path.join(wp.paths.exeDir, 'minimal_server.exe');
    fs.copyFileSync(referenceBuilt, reference);
    c.persistWineserver(wp);
    const result = { machine: c.machine(), date: c.today(), cpus: os.cpus().length };
    process.stderr.write('start-up...\n');
    result.startup = await startup(wp, wp.paths.exe, reference);
    process.stderr.write('throughput...\n');
    result.throughput = await throughput(wp, wp.paths.exe, reference);
    result.size = sizeAndImports(exeBuilt);
    result.refSize = sizeAndImports(referenceBuilt);
    process.stderr.write('memory...\n');
    result.memory = await peakMemory(wp, wp.paths.exe, reference);
    const text = section(result);
    c.report('server', text, false);
  } finally {
    await wp.dispose();
  }
}

c.runMain(main);
