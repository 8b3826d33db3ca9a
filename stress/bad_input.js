'use strict';
// Bad input over raw sockets: malformed request lines and headers, bodies longer
// or shorter than announced, bodies over the 30 MiB limit, slow and abandoned
// connections, bad JSON. Each case must get its clear reply (or a closed
// connection where the client broke off) within a bounded time, and after each
// one the server must still answer a normal request.
//
//   node stress/bad_input.js
const net = require('node:net');
const { openPrefix } = require('../tests/e2e/lib/harness');
const c = require('../bench/lib/common');

const kLimit = 31457280;

// Writes the parts in order (a number is a pause in ms; 'end' half-closes), then
// collects what the server sends until it closes, `replyCount` whole replies have
// come on a connection that stays open, or `waitMs` passes.
function exchange(port, parts, { waitMs = 30000, replyCount = Infinity } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    let closed = false;
    const timer = setTimeout(() => finish(false), waitMs);
    function finish(byServer) {
      clearTimeout(timer);
      socket.destroy();
      resolve({ bytes: Buffer.concat(chunks), closedByServer: byServer });
    }
    socket.on('data', (b) => {
      chunks.push(b);
      if (replies(Buffer.concat(chunks)).length >= replyCount) finish(false);
    });
    socket.on('end', () => {
      closed = true;
      finish(true);
    });
    socket.on('error', () => {
      if (!closed) finish(true);
    });
    socket.on('connect', async () => {
      for (const part of parts) {
        if (socket.destroyed) return;
        if (typeof part === 'number') await new Promise((r) => setTimeout(r, part));
        else if (part === 'end') socket.end();
        else await new Promise((r) => socket.write(part, r));
      }
    });
  });
}

// The replies in a byte stream: status and body of each, in order.
function replies(bytes) {
  const out = [];
  let rest = bytes.toString('latin1');
  for (;;) {
    const m = /^HTTP\/1\.[01] (\d{3})[^\r]*\r\n((?:[^\r]+\r\n)*)\r\n/.exec(rest);
    if (!m) break;
    const headers = m[2];
    const length = Number((/content-length: *(\d+)/i.exec(headers) || [0, 0])[1]);
    if (rest.length < m[0].length + length) break;  // not all there yet
    out.push({ status: Number(m[1]), headers, body: rest.slice(m[0].length, m[0].length + length) });
    rest = rest.slice(m[0].length + length);
  }
  return out;
}

function cases(token) {
  const get = (target, extra = '') => `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-TypeSwap: ${token}\r\n${extra}\r\n`;
  const post = (target, body, extra = '') =>
    `POST ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-TypeSwap: ${token}\r\nContent-Length: ${Buffer.byteLength(body)}\r\n${extra}\r\n${body}`;
  const badRequest = [{ status: 400, body: 'bad request\n' }];
  const notFound = { status: 400, body: 'font not found, refresh the list\n' };
  const tooLarge = [{ status: 413, body: 'file too large, the limit is 30 MB\n' }];
  const status = { status: 200, body: '{"applied":"","backup":false,"scope":""}\n' };
  return [
    { name: 'a request line that is not HTTP', parts: ['HELLO\r\n\r\n'], want: badRequest },
    { name: 'a method with a character a token may not hold', parts: ['G@T / HTTP/1.1\r\n\r\n'], want: badRequest },
    { name: 'an HTTP/0.9 request line', parts: ['GET /\r\n\r\n'], want: badRequest },
    { name: 'a version that does not exist', parts: ['GET / HTTP/7.3\r\n\r\n'], want: badRequest },
    { name: 'a NUL byte in the target', parts: ['GET /\0 HTTP/1.1\r\n\r\n'], want: badRequest },
    { name: 'a control character in a header value', parts: [`GET /api/status HTTP/1.1\r\nX-A: a\x01b\r\n\r\n`], want: badRequest },
    { name: 'a header line without a colon', parts: ['GET / HTTP/1.1\r\nno colon here\r\n\r\n'], want: badRequest },
    { name: 'a 64 KiB header value', parts: [get('/api/status', `X-Big: ${'a'.repeat(65536)}\r\n`)],
      want: [{ status: 431, body: 'request header too large\n' }] },
    { name: '5,000 header lines', parts: [get('/api/status', 'X-A: b\r\n'.repeat(5000))],
      want: [{ status: 431, body: 'request header too large\n' }] },
    { name: 'a 100 KiB target', parts: [get(`/api/status?${'x'.repeat(102400)}`)],
      want: [{ status: 431, body: 'request header too large\n' }] },
    { name: 'HTTP/1.0 without Host', parts: [`GET /api/status HTTP/1.0\r\nX-TypeSwap: ${token}\r\n\r\n`], want: [status], closes: true },
    { name: 'two different Content-Length headers', parts: [`POST /api/apply HTTP/1.1\r\nX-TypeSwap: ${token}\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}x`], want: badRequest },
    { name: 'a negative Content-Length', parts: [`POST /api/apply HTTP/1.1\r\nX-TypeSwap: ${token}\r\nContent-Length: -1\r\n\r\n`], want: badRequest },
    { name: 'Content-Length beside chunked', parts: [`POST /api/apply HTTP/1.1\r\nX-TypeSwap: ${token}\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n`], want: badRequest },
    { name: 'a chunk size that is not hexadecimal', parts: [`POST /api/apply HTTP/1.1\r\nX-TypeSwap: ${token}\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n{}\r\n0\r\n\r\n`], want: badRequest },
    { name: 'a body longer than announced (the rest is read as the next request)',
      parts: [post('/api/apply', '{"ID":"f0"', '').replace('Content-Length: 10', 'Content-Length: 5') + ' trailing words\r\n\r\n'],
      want: [notFound, ...badRequest] },
    { name: 'a body shorter than announced, then the client half-closes',
      parts: [`POST /api/apply HTTP/1.1\r\nX-TypeSwap: ${token}\r\nContent-Length: 100\r\n\r\n{"ID":`, 'end'], want: [], closes: true },
    { name: 'an announced body over 30 MiB (refused before it is sent)',
      parts: [`POST /api/add?name=x.ttf HTTP/1.1\r\nX-TypeSwap: ${token}\r\nContent-Length: ${kLimit + 1}\r\n\r\n`], want: tooLarge, closes: true },
    { name: 'a chunked body that grows past 30 MiB',
      parts: [`POST /api/add?name=x.ttf HTTP/1.1\r\nX-TypeSwap: ${token}\r\nTransfer-Encoding: chunked\r\n\r\n`,
        ...Array.from({ length: 31 }, () => `100000\r\n${'\0'.repeat(0x100000)}\r\n`), '0\r\n\r\n'], want: tooLarge, closes: true },
    { name: 'a body of exactly 30 MiB that is not a font', parts: [post('/api/add?name=x.ttf', '\0'.repeat(kLimit))],
      want: [{ status: 400, body: 'not a .ttf or .otf font\n' }] },
    { name: 'an empty upload', parts: [post('/api/add?name=x.ttf', '')], want: [{ status: 400, body: 'not a font\n' }] },
    { name: 'apply with a body that is not JSON', parts: [post('/api/apply', '{"ID": f0')], want: [notFound] },
    { name: 'apply with members of the wrong JSON types', parts: [post('/api/apply', '{"ID":5,"Scope":["ui"]}')], want: [notFound] },
    { name: 'apply with a JSON array nested a million deep', parts: [post('/api/apply', '['.repeat(1000000))], want: [notFound] },
    { name: 'apply with a 20 MB string id', parts: [post('/api/apply', `{"ID":"${'f'.repeat(20000000)}"}`)], want: [notFound] },
    { name: '100 pipelined status requests in one write', parts: [get('/api/status').repeat(100)], want: Array(100).fill(status) },
    { name: 'Expect: 100-continue', parts: [`POST /api/apply HTTP/1.1\r\nX-TypeSwap: ${token}\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n`, 200, '{}'],
      want: [{ status: 100, body: '' }, notFound] },
    { name: 'a request sent one byte every 10 ms', parts: [...get('/api/status')].flatMap((ch) => [ch, 10]), want: [status] },
    { name: 'a cross-origin preflight', parts: ['OPTIONS /api/apply HTTP/1.1\r\nOrigin: http://attacker.example\r\nAccess-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: x-typeswap\r\n\r\n'],
      want: [{ status: 403, body: 'forbidden\n' }] },
    { name: 'the token in the query instead of the header', parts: [`GET /api/status?t=${token} HTTP/1.1\r\n\r\n`], want: [{ status: 403, body: 'forbidden\n' }] },
    { name: 'a path with an encoded NUL', parts: [get('/api/status%00')], want: [{ status: 403, body: 'Open TypeSwap from its window.\n' }] },
  ];
}

async function main() {
  const wp = await openPrefix('stress-bad-input');
  const rows = [];
  const problems = [];
  try {
    const app = await wp.start();
    const alive = async (after) => {
      const res = await c.request(app.port, '/api/status', { headers: { 'X-TypeSwap': app.token }, timeoutMs: 20000 }).catch((e) => ({ status: e.message }));
      if (res.status !== 200) problems.push(`after ${after}: a normal request got ${res.status}`);
      if (wp.child.exitCode !== null) problems.push(`after ${after}: the exe ended (code ${wp.child.exitCode})`);
      return res.status === 200;
    };

    for (const k of cases(app.token)) {
      const t0 = Date.now();
      const got = await exchange(app.port, k.parts, { replyCount: k.closes ? Infinity : k.want.length });
      const ms = Date.now() - t0;
      const seen = replies(got.bytes);
      const same = seen.length === k.want.length && seen.every((r, i) => r.status === k.want[i].status && r.body === k.want[i].body);
      const cors = seen.some((r) => /access-control-allow/i.test(r.headers));
      const closedOk = !k.closes || got.closedByServer;
      const ok = same && !cors && closedOk;
      if (!ok) problems.push(`${k.name}: got ${seen.map((r) => `${r.status} ${JSON.stringify(r.body.slice(0, 60))}`).join(', ') || 'nothing'}${got.closedByServer ? ', closed' : ', still open'}`);
      const fine = await alive(k.name);
      const shown = k.want.length > 3 ? `${k.want.length} × ${k.want[0].status}` : k.want.map((w) => `${w.status} ${JSON.stringify(w.body.trim())}`).join(', ') || 'none';
      rows.push(`| ${k.name} | ${shown}${k.closes ? '; closed' : ''} | ${ok ? 'yes' : 'NO'} | ${ms} ms | ${fine ? 'yes' : 'NO'} |`);
    }

    // Abandoned connections: half a request line, or nothing at all, held open.
    const held = [];
    const open = (text) => new Promise((resolve) => {
      const s = net.connect(app.port, '127.0.0.1', () => {
        if (text) s.write(text);
        resolve(s);
      });
      s.on('error', () => {});
      held.push(s);
    });
    for (let i = 0; i < 100; ++i) await open('GET /api/status HTTP/1.1\r\nX-Type');
    for (let i = 0; i < 100; ++i) await open('');
    const t0 = Date.now();
    const servedWhileHeld = await alive('200 abandoned connections');
    const heldMs = Date.now() - t0;
    const threadsHeld = c.procStats(app.pid).threads;
    held.forEach((s) => s.destroy());
    // Reset connections (RST) in the middle of a request.
    for (let i = 0; i < 50; ++i) {
      const s = await open(`POST /api/add?name=x.ttf HTTP/1.1\r\nX-TypeSwap: ${app.token}\r\nContent-Length: 1000\r\n\r\nabc`);
      s.resetAndDestroy();
    }
    await new Promise((r) => setTimeout(r, 2000));
    const afterReset = await alive('50 reset connections');
    const threadsAfter = c.procStats(app.pid).threads;
    rows.push(`| 100 connections holding half a request line and 100 sending nothing, all left open | a normal request is still answered (in ${heldMs} ms); ${threadsHeld} threads while held | ${servedWhileHeld ? 'yes' : 'NO'} | — | ${servedWhileHeld ? 'yes' : 'NO'} |`);
    rows.push(`| 50 connections reset in the middle of an upload body | nothing; ${threadsAfter} threads 2 s after all were closed | ${afterReset ? 'yes' : 'NO'} | — | ${afterReset ? 'yes' : 'NO'} |`);

    const text = `
### Bad input over raw sockets

Command: \`make stress\` (this part: \`node stress/bad_input.js\`). Machine: ${c.machine()}. Date: ${c.today()}.

Each row is one connection to a fresh TypeSwap.exe under Wine; "as specified" means
exactly the replies listed (status and body), no cross-origin header, and for the
rows marked "closed" the server closing the connection. After every row a normal
GET /api/status on a new connection must get its 200.

| input | replies | as specified | time | then served |
|---|---|---|---|---|
${rows.join('\n')}

${problems.length === 0 ? `All ${rows.length} rows as specified; the exe never ended and answered every normal request.` : `${problems.length} problems:\n${problems.map((p) => `- ${p}`).join('\n')}`}
`;
    c.writeSection('stress-bad-input', text);
    process.stdout.write(text);
    if (problems.length) process.exitCode = 1;
  } finally {
    await wp.dispose();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
