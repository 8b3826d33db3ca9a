'use strict';
// Apply and restore under Wine, on a registry seeded to look like a Windows
// machine's: both keys must hold exactly their original values again after a
// restore through the API, an import of the undo file, or `--restore`.
//
// Wine registers the host's fonts in the Fonts key, so DejaVu Sans is installed
// over a registration of the same name: the one it replaced must come back too.
// Swap Sans, made here, is registered nowhere and stays installed.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPrefix, regFile } = require('./lib/harness');
const { tinyFont } = require('./lib/fonts');

const fontsKey = 'HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts';
const substKey = 'HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes';
const hostFonts = '/usr/share/fonts/truetype';
const ownRegistration = 'Swap Sans (TrueType)';

const seedFonts = {
  'Segoe UI (TrueType)': 'segoeui.ttf',
  'Segoe UI Bold (TrueType)': 'segoeuib.ttf',
  'Segoe UI Italic (TrueType)': 'segoeuii.ttf',
  'Segoe UI Light (TrueType)': 'segoeuil.ttf',
  'Segoe UI Semibold (TrueType)': 'seguisb.ttf',
  'Segoe UI Black (TrueType)': 'seguibl.ttf',
  'Segoe UI Variable (TrueType)': 'SegUIVar.ttf',
  'Segoe UI Emoji (TrueType)': 'seguiemj.ttf',
  'Segoe UI Symbol (TrueType)': 'seguisym.ttf',
  'Segoe UI Historic (TrueType)': 'seguihis.ttf',
  'Arial (TrueType)': 'arial.ttf',
  'Arial Bold (TrueType)': 'arialbd.ttf',
  'Arial Black (TrueType)': 'ariblk.ttf',
  'Georgia Pro (TrueType)': 'GeorgiaPro-Regular.ttf',
  'Cambria & Cambria Math (TrueType)': 'cambria.ttc',
};
// One replaced family that has a substitution of its own, to be written back.
const seedSubst = { 'Segoe UI Semilight': 'Segoe UI' };

let wp;
let original;

// Both keys as plain objects, name -> "TYPE data", without the given names.
async function keys(without = []) {
  const plain = (values) =>
    Object.fromEntries(
      [...values].filter(([name]) => !without.includes(name)).map(([name, v]) => [name, `${v.type} ${v.data}`]),
    );
  return { fonts: plain(await wp.regQuery(fontsKey)), subst: plain(await wp.regQuery(substKey)) };
}

async function apply(file, scope) {
  const listed = (await wp.api('/api/fonts')).json();
  const entry = listed.find((f) => f.file === file);
  assert.ok(entry, `${file} is listed`);
  return wp.api('/api/apply', { method: 'POST', body: JSON.stringify({ id: entry.id, scope }) });
}

before(async () => {
  wp = await openPrefix('system');
  const seed = path.join(wp.paths.scratch, 'seed.reg');
  fs.writeFileSync(seed, regFile({ [fontsKey]: seedFonts, [substKey]: seedSubst }));
  assert.equal((await wp.regeditImport(seed)).code, 0);
  fs.copyFileSync(path.join(hostFonts, 'dejavu', 'DejaVuSans.ttf'), path.join(wp.paths.downloads, 'DejaVuSans.ttf'));
  fs.writeFileSync(path.join(wp.paths.downloads, 'SwapSans.ttf'), tinyFont('Swap Sans'));
  original = await keys();
  assert.equal(original.fonts['Segoe UI (TrueType)'], 'REG_SZ segoeui.ttf');
  assert.match(original.fonts['DejaVu Sans (TrueType)'], /^REG_SZ Z:\\.*DejaVuSans\.ttf$/);
  assert.equal(original.fonts[ownRegistration], undefined);
  await wp.start();
});
after(() => wp.dispose());

test('a "ui" apply, an "everything" apply and a restore give back every original value', async () => {
  const first = await apply('SwapSans.ttf', 'ui');
  assert.equal(first.status, 200, first.text);
  assert.deepEqual(first.json(), { family: 'Swap Sans' });
  let now = await keys();
  assert.equal(now.fonts['Segoe UI (TrueType)'], 'REG_SZ ');
  assert.equal(now.fonts['Segoe UI Emoji (TrueType)'], 'REG_SZ seguiemj.ttf');
  assert.equal(now.fonts['Arial (TrueType)'], 'REG_SZ arial.ttf');
  assert.equal(now.fonts[ownRegistration], 'REG_SZ SwapSans.ttf');
  assert.equal(now.subst['Segoe UI'], 'REG_SZ Swap Sans');
  assert.equal(now.subst['Segoe UI Semilight'], 'REG_SZ Swap Sans');
  assert.ok(fs.existsSync(path.join(wp.paths.systemFonts, 'SwapSans.ttf')));
  assert.ok(fs.existsSync(wp.paths.backupJson));

  const second = await apply('DejaVuSans.ttf', 'everything');
  assert.equal(second.status, 200, second.text);
  assert.deepEqual(second.json(), { family: 'DejaVu Sans' });
  now = await keys();
  assert.equal(now.fonts['DejaVu Sans (TrueType)'], 'REG_SZ DejaVuSans.ttf');
  assert.equal(now.fonts['Arial Black (TrueType)'], 'REG_SZ ');
  assert.equal(now.fonts['Georgia Pro (TrueType)'], 'REG_SZ ');
  assert.equal(now.fonts['Cambria & Cambria Math (TrueType)'], 'REG_SZ cambria.ttc');
  assert.equal(now.subst.Arial, 'REG_SZ DejaVu Sans');
  assert.equal(now.subst['Segoe UI'], 'REG_SZ DejaVu Sans');

  const restored = await wp.api('/api/restore', { method: 'POST' });
  assert.equal(restored.status, 200, restored.text);
  assert.deepEqual(restored.json(), { ok: true });
  assert.deepEqual(await keys([ownRegistration]), original);
  assert.equal((await keys()).fonts[ownRegistration], 'REG_SZ SwapSans.ttf');
  assert.ok(!fs.existsSync(wp.paths.backupJson));
  assert.equal(fs.readdirSync(wp.paths.dataDir).filter((f) => /^backup\.json\.used-\d{8}-\d{6}$/.test(f)).length, 1);
  assert.ok(fs.existsSync(wp.paths.undoReg));

  const again = await wp.api('/api/restore', { method: 'POST' });
  assert.equal(again.status, 400);
  assert.equal(again.text, 'nothing to undo, your fonts are already the originals\n');
});

test('importing the undo file with the Registry Editor puts the same values back', async () => {
  const applied = await apply('DejaVuSans.ttf', 'everything');
  assert.equal(applied.status, 200, applied.text);
  assert.notDeepEqual(await keys([ownRegistration]), original);
  assert.equal((await wp.regeditImport(wp.paths.undoReg)).code, 0);
  assert.deepEqual(await keys([ownRegistration]), original);
  assert.ok(fs.existsSync(wp.paths.backupJson));  // an import does not retire the backup
});

test('--restore puts the originals back, then finds nothing to undo; no server starts', async () => {
  const applied = await apply('DejaVuSans.ttf', 'ui');
  assert.equal(applied.status, 200, applied.text);
  assert.notDeepEqual(await keys([ownRegistration]), original);
  await wp.stop();

  const withBackup = await wp.run(['--restore'], { env: { TYPESWAP_PRINTURL: '1' } });
  assert.equal(withBackup.code, 0);
  assert.equal(withBackup.stdout.length, 0);
  assert.deepEqual(await keys([ownRegistration]), original);
  assert.ok(!fs.existsSync(wp.paths.backupJson));

  const without = await wp.run(['--restore'], { env: { TYPESWAP_PRINTURL: '1' } });
  assert.equal(without.code, 0);
  assert.equal(without.stdout.length, 0);
  assert.deepEqual(await keys([ownRegistration]), original);
  assert.ok(!fs.existsSync(wp.paths.backupJson));
});
