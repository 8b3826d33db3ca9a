'use strict';
/**
 * End-to-end harness: runs the real build/windows/TypeSwap.exe under Wine and talks
 * to it the way the page does. Plain Node (node:test, http, child_process); no npm
 * package.
 *
 * One Wine prefix template is booted once (build/e2e/template, by make-template.sh
 * under a lock; `make test` builds it before the e2e and page tests, and
 * openPrefix() builds it if it is missing). Each test file copies it into a prefix of its own:
 *
 *   const { test, before, after } = require('node:test');
 *   const { openPrefix } = require('./lib/harness');
 *   let wp;
 *   before(async () => { wp = await openPrefix('fonts'); });
 *   after(() => wp.dispose());
 *
 * openPrefix(name, { exeDir }) -> Promise<prefix>
 *   Copies the template to build/e2e/prefixes/<name>-<pid>, copies TypeSwap.exe into
 *   the prefix (default C:\TypeSwap\TypeSwap.exe; `exeDir` is a Windows folder such
 *   as 'C:\\Tools'). Prefix copies left by a test process that died are removed.
 *
 * prefix.paths — Linux paths in the prefix (the folders exist, except the data and
 * fonts folders, which the exe makes when it starts):
 *   root (the WINEPREFIX), driveC, user (drive_c/users/<name>), desktop, downloads,
 *   documents, exeDir, exe, programData, dataDir (ProgramData/TypeSwap; made by the
 *   exe), fontsDir (dataDir/fonts), backupJson, undoReg, systemFonts
 *   (drive_c/windows/Fonts), scratch (an empty folder for the test's own files).
 * prefix.winPath(linuxPath) -> 'C:\\...' inside drive_c, 'Z:\\...' elsewhere.
 *
 * prefix.start({ env, args, timeoutMs = 60000 }) -> Promise<{ url, token, port, base, pid, stdout }>
 *   Starts the exe with TYPESWAP_PRINTURL=1 and waits (bounded) for the URL line on
 *   its standard output. `env` adds or overrides variables (a value of null removes
 *   one). Only one exe runs per prefix at a time; start() after stop() is fine.
 *   prefix.url, .token, .port and .base (http://127.0.0.1:PORT) describe the run;
 *   prefix.exited is then a Promise<{ code, signal }> for that process, and
 *   prefix.stdout() and prefix.stderr() the bytes it has written so far (Buffers;
 *   pass env { WINEDEBUG: '+relay' } or similar to see Wine's trace in stderr).
 * prefix.waitForExit(timeoutMs = 15000) -> Promise<{ code, signal }>
 *   The end of the exe started last; rejects if it still runs after timeoutMs.
 * prefix.api(path, { method = 'GET', body, headers, token = true }) ->
 *   Promise<{ status, headers, body: Buffer, text, json() }>
 *   An HTTP request to the running exe. The "X-TypeSwap" header carries the token
 *   unless `token` is false (or another string to send instead). `body` is a string
 *   or a Buffer, sent as the raw bytes; `headers` are added as given (an Origin
 *   header, a lower-case header name, ...).
 * prefix.stop() -> Promise
 *   Ends the exe by its pid (if it still runs) and then `wineserver -k` for this prefix.
 * prefix.run(args, { env, timeoutMs = 60000 }) -> Promise<{ code, stdout, stderr }>
 *   Runs the exe to its end with the given arguments (for example ['--restore']) and
 *   gives its exit code. Wine's MessageBoxW returns at once without a display.
 * prefix.wine(args, { timeoutMs }) -> Promise<{ code, stdout, stderr }>
 *   Any Wine command in the prefix, from a working folder that holds no .exe.
 * prefix.wineReg(args) -> Promise<{ code, stdout, stderr }>      `wine reg ...args`
 * prefix.regQuery(key) -> Promise<Map<name, { type, data, raw? }> | null>
 *   The values of one key (not its subkeys), exact to the character: read through
 *   `wine regedit /E` (UTF-16), not `reg query`, whose output goes through a code
 *   page and turns non-ASCII text into '?'. null when the key does not exist. key
 *   may start with HKLM, HKCU, HKCR, HKU or the full root name. The unnamed value
 *   has the name ''. type is 'REG_SZ', 'REG_EXPAND_SZ', 'REG_MULTI_SZ', 'REG_DWORD',
 *   'REG_QWORD', 'REG_BINARY' or 'REG_NONE'; data is a string (SZ kinds, without the
 *   terminating zero), an array of strings (MULTI_SZ), a number (DWORD), a BigInt
 *   (QWORD) or a Buffer; raw is the exported bytes of every value written in hex.
 * parseRegFile(text, key) -> Map as above: the same parser, for a .reg file's text
 *   (for example the undo file, read as UTF-16LE).
 * prefix.regeditImport(file) -> Promise<{ code, ... }>            `wine regedit /S file`
 *   (file is a Linux path; it is handed to Wine as a Windows path).
 * prefix.dispose() -> Promise      stop(), then removes the prefix copy.
 *
 * Every wait is bounded; every process started here is ended by its pid, and the
 * prefix's wineserver by `wineserver -k` with this WINEPREFIX only.
 */

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const repo = path.resolve(__dirname, '../../..');
const buildDir = path.join(repo, 'build');
const exeBuilt = path.join(buildDir, 'windows', 'TypeSwap.exe');
const templateDir = path.join(buildDir, 'e2e', 'template');
const prefixesDir = path.join(buildDir, 'e2e', 'prefixes');

const wineEnvBase = {
  WINEDEBUG: '-all',
  WINEDLLOVERRIDES: 'mscoree=;mshtml=',
  LC_ALL: 'C.UTF-8',
};

const regRoots = {
  HKLM: 'HKEY_LOCAL_MACHINE',
  HKCU: 'HKEY_CURRENT_USER',
  HKCR: 'HKEY_CLASSES_ROOT',
  HKU: 'HKEY_USERS',
};

const regTypes = { 0: 'REG_NONE', 1: 'REG_SZ', 2: 'REG_EXPAND_SZ', 3: 'REG_BINARY', 4: 'REG_DWORD', 7: 'REG_MULTI_SZ', 11: 'REG_QWORD' };

// A quoted .reg string starting at text[at] (the opening quote): its value and the
// index after the closing quote.
function regString(text, at) {
  let value = '';
  let i = at + 1;
  for (; i < text.length && text[i] !== '"'; i++) {
    if (text[i] === '\\' && i + 1 < text.length) {
      i++;
      value += { n: '\n', r: '\r', 0: '\0' }[text[i]] ?? text[i];
    } else {
      value += text[i];
    }
  }
  return [value, i + 1];
}

function hexValue(kind, bytes) {
  const type = regTypes[kind] ?? `REG_${kind}`;
  const text = () => bytes.toString('utf16le');
  switch (type) {
    case 'REG_SZ':
    case 'REG_EXPAND_SZ':
      return { type, data: text().replace(/\0$/, ''), raw: bytes };
    case 'REG_MULTI_SZ': {
      const list = text().replace(/\0$/, '').replace(/\0$/, '');
      return { type, data: list === '' ? [] : list.split('\0'), raw: bytes };
    }
    case 'REG_DWORD':
      return { type, data: bytes.readUInt32LE(0), raw: bytes };
    case 'REG_QWORD':
      return { type, data: bytes.readBigUInt64LE(0), raw: bytes };
    default:
      return { type, data: bytes, raw: bytes };
  }
}

// The bytes of a .reg file for the Registry Editor: UTF-16 with its byte-order mark,
// CR LF lines, and one section per key (HKLM written out) of REG_SZ values.
function regFile(sections) {
  const quote = (text) => `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
  let text = 'Windows Registry Editor Version 5.00\r\n';
  for (const [key, values] of Object.entries(sections)) {
    text += `\r\n[${key.replace(/^HKLM\\/, 'HKEY_LOCAL_MACHINE\\')}]\r\n`;
    for (const [name, data] of Object.entries(values)) text += `${quote(name)}=${quote(data)}\r\n`;
  }
  return Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
}

function parseRegFile(text, key) {
  const lines = text.replace(/^\uFEFF/, '').split(/\r?\n/);
  const values = new Map();
  let inKey = false;
  for (let n = 0; n < lines.length; n++) {
    let line = lines[n];
    if (line.startsWith('[')) {
      inKey = line.slice(1, line.lastIndexOf(']')).toLowerCase() === key.toLowerCase();
      continue;
    }
    if (!inKey || !(line.startsWith('"') || line.startsWith('@'))) continue;
    let name = '';
    let at = 1;
    if (line.startsWith('"')) [name, at] = regString(line, 0);
    const rest = () => line.slice(at + 1);  // after "="
    if (line[at + 1] === '"') {
      values.set(name, { type: 'REG_SZ', data: regString(line, at + 1)[0] });
    } else if (rest().startsWith('dword:')) {
      values.set(name, { type: 'REG_DWORD', data: parseInt(rest().slice(6), 16) });
    } else {
      const m = /^hex(?:\(([0-9a-f]+)\))?:/i.exec(rest());
      if (!m) continue;
      while (line.endsWith('\\') && n + 1 < lines.length) line = line.slice(0, -1) + lines[++n].trim();
      const digits = rest().slice(m[0].length).split(',').filter(Boolean);
      values.set(name, hexValue(m[1] === undefined ? 3 : parseInt(m[1], 16), Buffer.from(digits.map((d) => parseInt(d, 16)))));
    }
  }
  return values;
}

function ensureTemplate() {
  fs.mkdirSync(path.dirname(templateDir), { recursive: true });
  const made = spawnSync('flock', [`${templateDir}.lock`, path.join(__dirname, 'make-template.sh'), templateDir], {
    stdio: ['ignore', 'ignore', 'pipe'],
    timeout: 300000,
  });
  if (made.status !== 0) {
    throw new Error(`could not make the Wine prefix template: ${made.stderr}`);
  }
}

function pidAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === 'EPERM';
  }
}

// A test process killed mid-run leaves its 700 MB prefix copy behind.
function removeStalePrefixes() {
  if (!fs.existsSync(prefixesDir)) return;
  for (const entry of fs.readdirSync(prefixesDir)) {
    const pid = Number(entry.split('-').pop());
    if (Number.isInteger(pid) && pid !== process.pid && !pidAlive(pid)) {
      fs.rmSync(path.join(prefixesDir, entry), { recursive: true, force: true });
    }
  }
}

function collect(child) {
  const out = [];
  const err = [];
  child.stdout.on('data', (b) => out.push(b));
  child.stderr.on('data', (b) => err.push(b));
  return { stdout: () => Buffer.concat(out), stderr: () => Buffer.concat(err) };
}

function waitForExit(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      resolve({ code: child.exitCode, signal: child.signalCode });
      return;
    }
    child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no result within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Every prefix of this process, for the last-resort clean-up on exit.
const live = new Set();
process.on('exit', () => {
  for (const p of live) p.killNow();
});

class WinePrefix {
  constructor(root, exeWinDir) {
    const driveC = path.join(root, 'drive_c');
    const userName = fs.readdirSync(path.join(driveC, 'users')).find((u) => u !== 'Public');
    const user = path.join(driveC, 'users', userName);
    const exeDir = path.join(driveC, ...exeWinDir.replace(/^[A-Za-z]:\\?/, '').split('\\').filter(Boolean));
    const dataDir = path.join(driveC, 'ProgramData', 'TypeSwap');
    this.paths = {
      root,
      driveC,
      user,
      desktop: path.join(user, 'Desktop'),
      downloads: path.join(user, 'Downloads'),
      documents: path.join(user, 'Documents'),
      exeDir,
      exe: path.join(exeDir, 'TypeSwap.exe'),
      programData: path.join(driveC, 'ProgramData'),
      dataDir,
      fontsDir: path.join(dataDir, 'fonts'),
      backupJson: path.join(dataDir, 'backup.json'),
      undoReg: path.join(dataDir, 'UNDO-TypeSwap.reg'),
      systemFonts: path.join(driveC, 'windows', 'Fonts'),
      scratch: path.join(path.dirname(root), 'scratch'),
    };
    this.home = path.join(path.dirname(root), 'home');
    // Wine runs a program from the working folder before any other: keep it empty.
    this.cwd = path.join(path.dirname(root), 'cwd');
    for (const dir of [exeDir, this.paths.scratch, this.home, this.cwd]) fs.mkdirSync(dir, { recursive: true });
    fs.copyFileSync(exeBuilt, this.paths.exe);
    this.child = null;
    this.exited = null;
    this.url = null;
    this.token = null;
    this.base = null;
    live.add(this);
  }

  env(extra = {}) {
    const env = { ...process.env, ...wineEnvBase, WINEPREFIX: this.paths.root, HOME: this.home };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    for (const [k, v] of Object.entries(extra)) {
      if (v === null || v === undefined) delete env[k];
      else env[k] = String(v);
    }
    return env;
  }

  winPath(linuxPath) {
    const abs = path.resolve(linuxPath);
    const rel = path.relative(this.paths.driveC, abs);
    if (!rel.startsWith('..') && !path.isAbsolute(rel)) return `C:\\${rel.split(path.sep).join('\\')}`;
    return `Z:${abs.split(path.sep).join('\\')}`;
  }

  spawnExe(args, env) {
    return spawn('wine', [this.winPath(this.paths.exe), ...args], {
      cwd: this.cwd,
      env: this.env(env),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
  }

  async start({ env = {}, args = [], timeoutMs = 60000 } = {}) {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) {
      throw new Error('the exe already runs in this prefix; stop() it first');
    }
    const child = this.spawnExe(args, { TYPESWAP_PRINTURL: '1', ...env });
    const output = collect(child);
    this.child = child;
    this.exited = waitForExit(child);
    this.stdout = output.stdout;
    this.stderr = output.stderr;
    const line = new Promise((resolve, reject) => {
      const check = () => {
        const text = output.stdout().toString('latin1');
        if (text.includes('\n')) resolve(text.slice(0, text.indexOf('\n')));
      };
      child.stdout.on('data', check);
      child.once('exit', (code) =>
        reject(new Error(`TypeSwap.exe ended (code ${code}) before printing its URL: ${output.stderr()}`)));
    });
    let url;
    try {
      url = await withTimeout(line, timeoutMs, 'waiting for the URL of TypeSwap.exe');
    } catch (e) {
      child.kill('SIGKILL');
      throw e;
    }
    const match = /^http:\/\/127\.0\.0\.1:(\d+)\/\?t=([0-9a-f]{32})$/.exec(url);
    if (!match) throw new Error(`unexpected URL line: ${JSON.stringify(url)}`);
    this.url = url;
    this.port = Number(match[1]);
    this.token = match[2];
    this.base = `http://127.0.0.1:${this.port}`;
    return { url, token: this.token, port: this.port, base: this.base, pid: child.pid, stdout: output.stdout };
  }

  waitForExit(timeoutMs = 15000) {
    if (!this.exited) throw new Error('start() the exe first');
    return withTimeout(this.exited, timeoutMs, 'waiting for TypeSwap.exe to end');
  }

  api(urlPath, { method = 'GET', body, headers = {}, token = true, timeoutMs = 60000 } = {}) {
    if (!this.base) throw new Error('start() the exe first');
    const sent = { ...headers };
    if (token === true) sent['X-TypeSwap'] = this.token;
    else if (typeof token === 'string') sent['X-TypeSwap'] = token;
    const payload = body === undefined ? null : Buffer.isBuffer(body) ? body : Buffer.from(body);
    if (payload) sent['Content-Length'] = String(payload.length);
    const exchange = new Promise((resolve, reject) => {
      const req = http.request(
        `${this.base}${urlPath}`,
        { method, headers: sent, agent: false },
        (res) => {
          const chunks = [];
          res.on('data', (c) => chunks.push(c));
          res.on('end', () => {
            const bytes = Buffer.concat(chunks);
            resolve({
              status: res.statusCode,
              headers: res.headers,
              body: bytes,
              text: bytes.toString('utf8'),
              json: () => JSON.parse(bytes.toString('utf8')),
            });
          });
          res.on('error', reject);
        },
      );
      req.on('error', reject);
      req.end(payload || undefined);
    });
    return withTimeout(exchange, timeoutMs, `${method} ${urlPath}`);
  }

  async run(args = [], { env = {}, timeoutMs = 60000 } = {}) {
    const child = this.spawnExe(args, env);
    const output = collect(child);
    try {
      const { code } = await withTimeout(waitForExit(child), timeoutMs, `TypeSwap.exe ${args.join(' ')}`);
      return { code, stdout: output.stdout(), stderr: output.stderr() };
    } catch (e) {
      child.kill('SIGKILL');
      throw e;
    }
  }

  async wine(args, { timeoutMs = 60000 } = {}) {
    const child = spawn('wine', args, { cwd: this.cwd, env: this.env(), stdio: ['ignore', 'pipe', 'pipe'] });
    const output = collect(child);
    try {
      const { code } = await withTimeout(waitForExit(child), timeoutMs, `wine ${args.join(' ')}`);
      return { code, stdout: output.stdout().toString('utf8'), stderr: output.stderr().toString('utf8') };
    } catch (e) {
      child.kill('SIGKILL');
      throw e;
    }
  }

  wineReg(args) {
    return this.wine(['reg', ...args]);
  }

  async regQuery(key) {
    const file = path.join(this.cwd, `export-${process.hrtime.bigint()}.reg`);
    const fullKey = key.replace(/^(HKLM|HKCU|HKCR|HKU)(?=\\|$)/i, (root) => regRoots[root.toUpperCase()]);
    try {
      await this.wine(['regedit', '/E', this.winPath(file), fullKey]);
      if (!fs.existsSync(file)) return null;
      return parseRegFile(fs.readFileSync(file).toString('utf16le'), fullKey);
    } finally {
      fs.rmSync(file, { force: true });
    }
  }

  regeditImport(file) {
    return this.wine(['regedit', '/S', this.winPath(file)]);
  }

  async stop() {
    const child = this.child;
    if (child && child.exitCode === null && child.signalCode === null) {
      child.kill('SIGKILL');
      await withTimeout(this.exited, 20000, 'ending TypeSwap.exe');
    }
    this.base = null;
    spawnSync('wineserver', ['-k'], { env: this.env(), stdio: 'ignore', timeout: 30000 });
  }

  // Synchronous, for process exit: no promises run any more by then.
  killNow() {
    if (this.child && this.child.exitCode === null) {
      try {
        process.kill(this.child.pid, 'SIGKILL');
      } catch {}
    }
    spawnSync('wineserver', ['-k'], { env: this.env(), stdio: 'ignore', timeout: 30000 });
  }

  async dispose() {
    await this.stop();
    live.delete(this);
    fs.rmSync(path.dirname(this.paths.root), { recursive: true, force: true });
  }
}

async function openPrefix(name, { exeDir = 'C:\\TypeSwap' } = {}) {
  if (!fs.existsSync(exeBuilt)) throw new Error(`${exeBuilt} is missing: run make build`);
  ensureTemplate();
  removeStalePrefixes();
  const dir = path.join(prefixesDir, `${name.replace(/[^A-Za-z0-9_]/g, '_')}-${process.pid}`);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const root = path.join(dir, 'prefix');
  const copied = spawnSync('cp', ['-a', templateDir, root], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 120000 });
  if (copied.status !== 0) throw new Error(`could not copy the prefix template: ${copied.stderr}`);
  fs.rmSync(path.join(root, '.ready'), { force: true });
  return new WinePrefix(root, exeDir);
}

module.exports = { openPrefix, parseRegFile, regFile, repo, withTimeout };
