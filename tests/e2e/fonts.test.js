'use strict';
// The font library of TypeSwap.exe under Wine: the four folders listed in order with
// their labels and ids, every listed file sent byte for byte, uploads stored under
// the right names, and bad uploads refused without a trace.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPrefix } = require('./lib/harness');

const system = '/usr/share/fonts/truetype';
const fonts = {
  dejavuSans: fs.readFileSync(path.join(system, 'dejavu/DejaVuSans.ttf')),
  dejavuSerif: fs.readFileSync(path.join(system, 'dejavu/DejaVuSerif.ttf')),
  liberation: fs.readFileSync(path.join(system, 'liberation/LiberationSans-Regular.ttf')),
  noto: fs.readFileSync(path.join(system, 'noto/NotoSans-Regular.ttf')),
};
const maxFontBytes = 31457280;

let wp;
before(async () => {
  wp = await openPrefix('fonts');
  await wp.start();
});
after(() => wp.dispose());

function put(folder, name, bytes) {
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, name), bytes);
}

function filesIn(folder) {
  return fs.existsSync(folder) ? fs.readdirSync(folder).sort() : [];
}

const upload = (name, body) =>
  wp.api(`/api/add?name=${encodeURIComponent(name)}`, { method: 'POST', body });

test('the listing walks the four folders in order, each sorted by name', async () => {
  const p = wp.paths;
  put(p.fontsDir, 'Up.ttf', fonts.dejavuSans);
  put(p.downloads, 'b.ttf', fonts.liberation);
  put(p.downloads, 'B.ttf', fonts.noto);
  put(p.downloads, 'broken.ttf', 'not a font at all');
  put(p.downloads, 'notes.txt', 'x');
  put(p.exeDir, 'Next.otf', fonts.dejavuSerif);
  put(p.desktop, 'Desk.TTF', fonts.dejavuSerif);
  put(p.desktop, 'B.TTF', fonts.liberation); // same family and name as Downloads\b.ttf

  const res = await wp.api('/api/fonts');
  assert.equal(res.status, 200);
  assert.equal(res.headers['content-type'], 'application/json');
  const entry = (id, file, where, family, bytes) => ({ id, file, where, family, size: bytes.length });
  assert.deepEqual(res.json(), [
    entry('f0', 'Up.ttf', 'TypeSwap', 'DejaVu Sans', fonts.dejavuSans),
    entry('f1', 'B.ttf', 'Downloads', 'Noto Sans', fonts.noto),
    entry('f2', 'b.ttf', 'Downloads', 'Liberation Sans', fonts.liberation),
    entry('f3', 'Next.otf', 'next to TypeSwap', 'DejaVu Serif', fonts.dejavuSerif),
    entry('f4', 'Desk.TTF', 'Desktop', 'DejaVu Serif', fonts.dejavuSerif),
  ]);
  assert.match(res.text, /^\[\{"id":"f0","file":"Up.ttf","where":"TypeSwap","family":"DejaVu Sans","size":\d+\},/);

  const served = [
    ['f0', fonts.dejavuSans, 'font/ttf'],
    ['f1', fonts.noto, 'font/ttf'],
    ['f2', fonts.liberation, 'font/ttf'],
    ['f3', fonts.dejavuSerif, 'font/otf'],
    ['f4', fonts.dejavuSerif, 'font/ttf'],
  ];
  for (const [id, bytes, type] of served) {
    const font = await wp.api(`/api/font?id=${id}`);
    assert.equal(font.status, 200, id);
    assert.equal(font.headers['content-type'], type, id);
    assert.ok(font.body.equals(bytes), `${id} is sent byte for byte`);
  }
});

test('an id the latest listing did not give, or a file gone since, is not found', async () => {
  for (const id of ['', 'f5', 'f99', 'x']) {
    const res = await wp.api(`/api/font?id=${id}`);
    assert.equal(res.status, 404, id);
    assert.equal(res.text, '404 page not found\n', id);
  }
  fs.rmSync(path.join(wp.paths.desktop, 'Desk.TTF'));
  const gone = await wp.api('/api/font?id=f4');
  assert.equal(gone.status, 404);
  assert.equal(gone.text, '404 page not found\n');
});

test('uploads are stored in the fonts folder under their reduced names', async () => {
  const p = wp.paths;
  const cases = [
    ['My Font.TTF', fonts.noto, 'My Font.TTF', 'Noto Sans'],
    ['..\\..\\x.ttf', fonts.dejavuSans, 'x.ttf', 'DejaVu Sans'],
    ['sub/y.ttf', fonts.dejavuSans, 'y.ttf', 'DejaVu Sans'],
    ['C:z.ttf', fonts.dejavuSans, 'z.ttf', 'DejaVu Sans'],
    ['font', fonts.liberation, 'LiberationSans.otf', 'Liberation Sans'],
    ['evil:x.ttf', fonts.dejavuSerif, 'DejaVuSerif.otf', 'DejaVu Serif'],
    ['NUL.ttf', fonts.dejavuSerif, 'DejaVuSerif.otf', 'DejaVu Serif'],
  ];
  for (const [name, bytes, stored, family] of cases) {
    const res = await upload(name, bytes);
    assert.equal(res.status, 200, name);
    assert.equal(res.headers['content-type'], 'application/json', name);
    assert.equal(res.text, `{"family":"${family}"}\n`, name);
    assert.ok(fs.readFileSync(path.join(p.fontsDir, stored)).equals(bytes), `${name} -> ${stored}`);
  }
  assert.deepEqual(filesIn(p.fontsDir), [
    'DejaVuSerif.otf', 'LiberationSans.otf', 'My Font.TTF', 'Up.ttf', 'x.ttf', 'y.ttf', 'z.ttf',
  ]);
  assert.deepEqual(filesIn(p.dataDir), ['fonts']);
  assert.ok(!fs.existsSync(path.join(p.programData, 'x.ttf')));

  // A second upload under a name already there replaces the file.
  assert.equal((await upload('x.ttf', fonts.noto)).status, 200);
  assert.ok(fs.readFileSync(path.join(p.fontsDir, 'x.ttf')).equals(fonts.noto));

  // The next listing shows the uploads first, from the fonts folder.
  const listed = (await wp.api('/api/fonts')).json();
  assert.deepEqual(listed.slice(0, 3).map((e) => [e.id, e.file, e.where]), [
    ['f0', 'DejaVuSerif.otf', 'TypeSwap'],
    ['f1', 'LiberationSans.otf', 'TypeSwap'],
    ['f2', 'My Font.TTF', 'TypeSwap'],
  ]);
});

test('bad uploads are refused with their texts and store nothing', async () => {
  const before = filesIn(wp.paths.fontsDir);
  const collection = Buffer.concat([Buffer.from('ttcf'), fonts.dejavuSans.subarray(4)]);
  const cases = [
    ['empty body', '', 400, 'not a font'],
    ['a collection', collection, 400, 'not a .ttf or .otf font'],
    ['a web font', Buffer.concat([Buffer.from('wOFF'), fonts.noto.subarray(4)]), 400, 'not a .ttf or .otf font'],
    ['over 30 MiB', Buffer.concat([fonts.noto, Buffer.alloc(maxFontBytes + 1 - fonts.noto.length)]), 413,
      'file too large, the limit is 30 MB'],
  ];
  for (const [why, body, status, text] of cases) {
    const res = await upload('refused.ttf', body);
    assert.equal(res.status, status, why);
    assert.equal(res.text, `${text}\n`, why);
    assert.equal(res.headers['content-type'], 'text/plain; charset=utf-8', why);
  }
  assert.deepEqual(filesIn(wp.paths.fontsDir), before);

  // A font of exactly the limit is stored whole.
  const atLimit = Buffer.concat([fonts.noto, Buffer.alloc(maxFontBytes - fonts.noto.length)]);
  assert.equal((await upload('limit.ttf', atLimit)).status, 200);
  assert.equal(fs.statSync(path.join(wp.paths.fontsDir, 'limit.ttf')).size, maxFontBytes);
});
