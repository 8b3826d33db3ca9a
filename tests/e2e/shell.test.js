'use strict';
// TypeSwap.exe under Wine: the printed URL, the page route, the session guard, the
// status reply and the end of the process.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPrefix, repo } = require('./lib/harness');

const page = fs.readFileSync(path.join(repo, 'src', 'web', 'ui.html'));
let wp;
let run;
const tokens = new Set();  // of every run, for the check that none is written down

before(async () => {
  wp = await openPrefix('shell');
  run = await wp.start();
  tokens.add(run.token);
});
after(() => wp.dispose());

test('standard output holds exactly the URL and one line feed', () => {
  const printed = run.stdout();
  assert.match(printed.toString('latin1'), /^http:\/\/127\.0\.0\.1:\d+\/\?t=[0-9a-f]{32}\n$/);
  assert.equal(printed.toString('latin1'), `${run.url}\n`);
});

test('the page is served only at "/" with the token', async () => {
  const served = await wp.api(`/?t=${run.token}`, { token: false });
  assert.equal(served.status, 200);
  assert.equal(served.headers['content-type'], 'text/html; charset=utf-8');
  assert.deepEqual(served.body, page);

  const refusals = [
    `/?t=${run.token.toUpperCase()}`,
    `/?t=${run.token.slice(0, -1)}${run.token.endsWith('0') ? '1' : '0'}`,
    '/',
    `/index.html?t=${run.token}`,
    '/favicon.ico',
    '/api/',
    '/api/status/',
  ];
  for (const target of refusals) {
    const refused = await wp.api(target, { token: false });
    assert.equal(refused.status, 403, target);
    assert.equal(refused.text, 'Open TypeSwap from its window.\n', target);
    assert.equal(refused.headers['content-type'], 'text/plain; charset=utf-8', target);
    assert.equal(refused.headers['x-content-type-options'], 'nosniff', target);
  }
});

test('the guard checks the token header and the Origin', async () => {
  const cases = [
    { why: 'no header', token: false, status: 403 },
    { why: 'token in upper case', token: run.token.toUpperCase(), status: 403 },
    { why: 'lower-case header name', token: false, headers: { 'x-typeswap': run.token }, status: 200 },
    { why: 'page origin', headers: { Origin: `http://127.0.0.1:${run.port}` }, status: 200 },
    { why: 'other port', headers: { Origin: 'http://127.0.0.1:1' }, status: 200 },
    { why: 'localhost', headers: { Origin: `http://localhost:${run.port}` }, status: 403 },
    { why: 'null origin', headers: { Origin: 'null' }, status: 403 },
    { why: 'preflight', method: 'OPTIONS', token: false, headers: { Origin: 'http://evil.test' }, status: 403 },
  ];
  for (const c of cases) {
    const res = await wp.api('/api/status', { method: c.method, token: c.token, headers: c.headers });
    assert.equal(res.status, c.status, c.why);
    if (c.status === 403) assert.equal(res.text, 'forbidden\n', c.why);
    assert.equal(res.headers['access-control-allow-origin'], undefined, c.why);
  }
});

test('the listener is on the loopback address only', () => {
  // Linux's view of the Wine process's sockets: local address and port in hex,
  // state 0A is LISTEN. 0100007F is 127.0.0.1.
  const hexPort = run.port.toString(16).toUpperCase().padStart(4, '0');
  const listening = (file) => fs.readFileSync(file, 'utf8').split('\n').slice(1)
    .map((line) => line.trim().split(/\s+/))
    .filter((f) => f.length > 3 && f[1].endsWith(`:${hexPort}`) && f[3] === '0A')
    .map((f) => f[1]);
  assert.deepEqual(listening('/proc/net/tcp'), [`0100007F:${hexPort}`]);
  if (fs.existsSync('/proc/net/tcp6')) assert.deepEqual(listening('/proc/net/tcp6'), []);
});

test('status without a backup is the exact reply', async () => {
  const res = await wp.api('/api/status', { method: 'POST' });
  assert.equal(res.status, 200);
  assert.equal(res.headers['content-type'], 'application/json');
  assert.equal(res.text, '{"applied":"","backup":false,"scope":""}\n');
});

test('--restore ends with exit code 0 and starts no server', async () => {
  const restore = await wp.run(['--restore'], { env: { TYPESWAP_PRINTURL: '1' } });
  assert.equal(restore.code, 0);
  assert.equal(restore.stdout.length, 0);
});

test('quit answers, then the process ends with exit code 0; a new run has a new token', async () => {
  const res = await wp.api('/api/quit');
  const answered = Date.now();
  assert.equal(res.status, 200);
  assert.equal(res.text, '{"ok":true}\n');
  assert.deepEqual(await wp.waitForExit(), { code: 0, signal: null });
  // The process waits 300 ms after answering, so the reply is never cut off.
  assert.ok(Date.now() - answered >= 200, `ended ${Date.now() - answered} ms after the reply`);

  const first = run.token;
  run = await wp.start();
  tokens.add(run.token);
  assert.notEqual(run.token, first);
  assert.equal((await wp.api('/api/status')).status, 200);
});

test('sign-out answers, then runs shutdown /l by its full path in the system folder', async () => {
  await wp.api('/api/quit');
  await wp.waitForExit();
  // Wine's process trace shows every program started, with its application name.
  await wp.start({ env: { WINEDEBUG: 'trace+process' } });
  const res = await wp.api('/api/signout', { method: 'POST' });
  const answered = Date.now();
  assert.equal(res.status, 200);
  assert.equal(res.text, '{"ok":true}\n');
  const started = /CreateProcessInternalW app L"(.*?shutdown\.exe)" cmdline L"(.*?)"/i;
  let match = null;
  while (!match && Date.now() - answered < 15000) {
    await new Promise((r) => setTimeout(r, 50));
    match = started.exec(wp.stderr().toString('latin1'));
  }
  assert.ok(match, 'shutdown.exe was not started');
  assert.ok(Date.now() - answered >= 500, 'the log-off must wait after the reply');
  assert.equal(match[1], 'C:\\\\windows\\\\system32\\\\shutdown.exe');
  assert.match(match[2], /shutdown\.exe \/l$/);
});

test('no token is written anywhere but the printed URL', async () => {
  tokens.add(wp.token);  // of the run the sign-out test started
  await wp.stop();  // wineserver writes the registry files when it ends
  const places = [wp.paths.programData, wp.paths.user, path.join(wp.paths.driveC, 'windows', 'temp'),
    ...fs.readdirSync(wp.paths.root).filter((f) => f.endsWith('.reg')).map((f) => path.join(wp.paths.root, f))];
  const needles = [...tokens].flatMap((t) => [Buffer.from(t), Buffer.from(t, 'utf16le')]);
  const found = [];
  const scan = (p) => {
    const st = fs.lstatSync(p, { throwIfNoEntry: false });
    if (!st) return;
    if (st.isDirectory()) fs.readdirSync(p).forEach((e) => scan(path.join(p, e)));
    else if (st.isFile() && needles.some((n) => fs.readFileSync(p).includes(n))) found.push(p);
  };
  places.forEach(scan);
  assert.equal(tokens.size, 3);
  assert.deepEqual(found, []);
});
