'use strict';
// What the Wine benchmarks and the stress runs share: starting a program in a
// prefix and waiting for its URL, plain HTTP requests, reading a Wine process's
// CPU time and memory from /proc, simple statistics, and writing a section of
// bench/RESULTS.md.
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { repo, withTimeout } = require('../../tests/e2e/lib/harness');

const resultsFile = path.join(repo, 'bench', 'RESULTS.md');
const clockTicks = Number(spawnSync('getconf', ['CLK_TCK']).stdout.toString().trim()) || 100;

// Starts `wine exe args` in the prefix and resolves once the first line of its
// standard output (the URL) has arrived. The child is returned with the URL's parts.
function launch(wp, exeLinuxPath, { args = [], env = {}, timeoutMs = 60000 } = {}) {
  const child = spawn('wine', [wp.winPath(exeLinuxPath), ...args], {
    cwd: wp.cwd,
    env: wp.env({ TYPESWAP_PRINTURL: '1', ...env }),
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  let text = '';
  const line = new Promise((resolve, reject) => {
    child.stdout.on('data', (b) => {
      text += b.toString('latin1');
      if (text.includes('\n')) resolve(text.slice(0, text.indexOf('\n')));
    });
    child.once('exit', (code) => reject(new Error(`${path.basename(exeLinuxPath)} ended (code ${code}) before its URL`)));
  });
  return withTimeout(line, timeoutMs, `URL of ${path.basename(exeLinuxPath)}`).then((url) => {
    const m = /^http:\/\/127\.0\.0\.1:(\d+)\/\?t=([0-9a-f]{32})$/.exec(url);
    if (!m) throw new Error(`unexpected URL line ${JSON.stringify(url)}`);
    return { child, exited, pid: child.pid, url, port: Number(m[1]), token: m[2] };
  });
}

async function kill(run) {
  if (run.child.exitCode === null && run.child.signalCode === null) {
    try {
      process.kill(run.pid, 'SIGKILL');
    } catch {}
  }
  await withTimeout(run.exited, 20000, 'ending a Wine process');
}

// One request on a connection of its own. Resolves with status, headers and body.
function request(port, target, { method = 'GET', headers = {}, body, timeoutMs = 30000 } = {}) {
  const payload = body === undefined ? null : Buffer.isBuffer(body) ? body : Buffer.from(body);
  const sent = { ...headers };
  if (payload) sent['Content-Length'] = String(payload.length);
  return withTimeout(
    new Promise((resolve, reject) => {
      const req = http.request({ host: '127.0.0.1', port, path: target, method, headers: sent, agent: false }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
        res.on('error', reject);
      });
      req.on('error', reject);
      req.end(payload || undefined);
    }),
    timeoutMs,
    `${method} ${target}`,
  );
}

// CPU seconds (user + system) and memory of a process, from /proc.
function procStats(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const cpu = (Number(fields[11]) + Number(fields[12])) / clockTicks;
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number((new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status) || [0, 0])[1]);
  return { cpu, rssKb: field('VmRSS'), hwmKb: field('VmHWM'), threads: field('Threads') };
}

// The wineserver of a prefix: the process named wineserver whose environment names
// that WINEPREFIX. Only read, never signalled.
function wineserverPid(prefixRoot) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!fs.readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith('wineserver')) continue;
      const env = fs.readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (env.includes(`WINEPREFIX=${prefixRoot}`)) return Number(entry);
    } catch {}
  }
  return null;
}

// Keeps the prefix's wineserver running between programs, so that every measured
// start finds it up, as it is on Windows where the system is always there.
function persistWineserver(wp) {
  spawnSync('wineserver', ['-p'], { env: wp.env(), stdio: 'ignore', timeout: 30000 });
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
function quantile(xs, q) {
  const s = sorted(xs);
  const at = (s.length - 1) * q;
  const lo = Math.floor(at);
  return s[lo] + (s[Math.ceil(at)] - s[lo]) * (at - lo);
}
const median = (xs) => quantile(xs, 0.5);

function machine() {
  const cpu = os.cpus()[0].model.replace(/\s+/g, ' ').trim();
  const wine = spawnSync('wine', ['--version'], { env: { ...process.env, WINEDEBUG: '-all' } }).stdout.toString().trim();
  const kernel = os.release();
  const load = os.loadavg().map((x) => x.toFixed(1)).join(' / ');
  return `${os.cpus().length} × ${cpu}, ${Math.round(os.totalmem() / 2 ** 30)} GiB, Linux ${kernel}, ${wine}; load average at the start ${load} (1 / 5 / 15 min; the machine is shared)`;
}

// Replaces the text between "<!-- begin NAME -->" and "<!-- end NAME -->" in
// bench/RESULTS.md, or appends the section when it is not there yet.
function writeSection(name, markdown) {
  const begin = `<!-- begin ${name} -->`;
  const end = `<!-- end ${name} -->`;
  const block = `${begin}\n${markdown.trim()}\n${end}`;
  let text = fs.existsSync(resultsFile) ? fs.readFileSync(resultsFile, 'utf8') : '# Benchmark results\n';
  const from = text.indexOf(begin);
  const to = text.indexOf(end);
  if (from >= 0 && to > from) {
    text = text.slice(0, from) + block + text.slice(to + end.length);
  } else {
    text = `${text.trimEnd()}\n\n${block}\n`;
  }
  fs.writeFileSync(resultsFile, text);
}

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}

const today = () => new Date().toISOString().slice(0, 10);

// The end of every benchmark and stress script: its section goes into
// bench/RESULTS.md and to standard output, and problems make the exit code 1.
function report(name, text, failed) {
  writeSection(name, text);
  process.stdout.write(text);
  if (failed) process.exitCode = 1;
}

function runMain(main) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = {
  withTimeout, launch, kill, request, procStats, wineserverPid, persistWineserver,
  quantile, median, machine, writeSection, option, today, repo, report, runMain,
};
