'use strict';
// The two font keys of a Wine prefix, seeded to look like a Windows 10/11 machine,
// read back exactly (`wine reg export`), compared, and the backup.json check that
// every stress run makes while it reads the file under load.
const fs = require('node:fs');
const path = require('node:path');
const { regFile } = require('../../tests/e2e/lib/harness');

const kFontsKey = 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts';
const kSubstKey = 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes';

// Registrations as a Windows 11 installation has them (a selection): the Segoe UI
// family with its skipped relatives, the document families of the wide scope, a
// collection that must not match ("Cambria & Cambria Math"), symbol fonts, and a
// few names outside ASCII.
const kSeedFonts = {
  'Segoe UI (TrueType)': 'segoeui.ttf',
  'Segoe UI Bold (TrueType)': 'segoeuib.ttf',
  'Segoe UI Bold Italic (TrueType)': 'segoeuiz.ttf',
  'Segoe UI Italic (TrueType)': 'segoeuii.ttf',
  'Segoe UI Light (TrueType)': 'segoeuil.ttf',
  'Segoe UI Light Italic (TrueType)': 'seguili.ttf',
  'Segoe UI Semibold (TrueType)': 'seguisb.ttf',
  'Segoe UI Semibold Italic (TrueType)': 'seguisbi.ttf',
  'Segoe UI Semilight (TrueType)': 'segoeuisl.ttf',
  'Segoe UI Semilight Italic (TrueType)': 'seguisli.ttf',
  'Segoe UI Black (TrueType)': 'seguibl.ttf',
  'Segoe UI Black Italic (TrueType)': 'seguibli.ttf',
  'Segoe UI Variable (TrueType)': 'SegUIVar.ttf',
  'Segoe UI Emoji (TrueType)': 'seguiemj.ttf',
  'Segoe UI Historic (TrueType)': 'seguihis.ttf',
  'Segoe UI Symbol (TrueType)': 'seguisym.ttf',
  'Segoe MDL2 Assets (TrueType)': 'segmdl2.ttf',
  'Segoe Fluent Icons (TrueType)': 'SegoeIcons.ttf',
  'Segoe Print (TrueType)': 'segoepr.ttf',
  'Segoe Print Bold (TrueType)': 'segoeprb.ttf',
  'Segoe Script (TrueType)': 'segoesc.ttf',
  'Arial (TrueType)': 'arial.ttf',
  'Arial Bold (TrueType)': 'arialbd.ttf',
  'Arial Bold Italic (TrueType)': 'arialbi.ttf',
  'Arial Italic (TrueType)': 'ariali.ttf',
  'Arial Black (TrueType)': 'ariblk.ttf',
  'Bahnschrift (TrueType)': 'bahnschrift.ttf',
  'Calibri (TrueType)': 'calibri.ttf',
  'Calibri Bold (TrueType)': 'calibrib.ttf',
  'Calibri Light (TrueType)': 'calibril.ttf',
  'Cambria & Cambria Math (TrueType)': 'cambria.ttc',
  'Cambria Bold (TrueType)': 'cambriab.ttf',
  'Candara (TrueType)': 'Candara.ttf',
  'Comic Sans MS (TrueType)': 'comic.ttf',
  'Consolas (TrueType)': 'consola.ttf',
  'Constantia (TrueType)': 'constan.ttf',
  'Corbel (TrueType)': 'corbel.ttf',
  'Courier New (TrueType)': 'cour.ttf',
  'Courier New Bold (TrueType)': 'courbd.ttf',
  'Franklin Gothic Medium (TrueType)': 'framd.ttf',
  'Gabriola (TrueType)': 'Gabriola.ttf',
  'Georgia (TrueType)': 'georgia.ttf',
  'Ink Free (TrueType)': 'Inkfree.ttf',
  'Lucida Console (TrueType)': 'lucon.ttf',
  'Lucida Sans Unicode (TrueType)': 'l_10646.ttf',
  'Marlett (TrueType)': 'marlett.ttf',
  'Microsoft Sans Serif (TrueType)': 'micross.ttf',
  'Tahoma (TrueType)': 'tahoma.ttf',
  'Tahoma Bold (TrueType)': 'tahomabd.ttf',
  'Times New Roman (TrueType)': 'times.ttf',
  'Times New Roman Bold (TrueType)': 'timesbd.ttf',
  'Trebuchet MS (TrueType)': 'trebuc.ttf',
  'Verdana (TrueType)': 'verdana.ttf',
  'Webdings (TrueType)': 'webdings.ttf',
  'Wingdings (TrueType)': 'wingding.ttf',
  'Yu Gothic UI Regular & Yu Gothic UI Semibold & Yu Gothic UI Light (TrueType)': 'YuGothM.ttc',
  'ＭＳ ゴシック & MS UI Gothic & ＭＳ Ｐゴシック (TrueType)': 'msgothic.ttc',
  'Malgun Gothic (TrueType)': 'malgun.ttf',
};
const kSeedSubst = {
  'Arial CE,238': 'Arial,238',
  'Helv': 'MS Sans Serif',
  'Helvetica': 'Arial',
  'MS Shell Dlg': 'Microsoft Sans Serif',
  'MS Shell Dlg 2': 'Tahoma',
  'Times': 'Times New Roman',
  'Courier': 'Courier New',
  'Tms Rmn': 'MS Serif',
  'Segoe UI Semilight': 'Segoe UI',  // an existing substitution of a replaced family
};

async function seedRegistry(wp) {
  const file = path.join(wp.paths.scratch, 'seed.reg');
  fs.writeFileSync(file, regFile({ [kFontsKey]: kSeedFonts, [kSubstKey]: kSeedSubst }));
  const done = await wp.regeditImport(file);
  if (done.code !== 0) throw new Error(`regedit /S seed.reg: ${done.stderr}`);
}

// One key as a Map from value name to the exact text of its data in the export
// ("\"...\"" for REG_SZ, "hex(2):..." for the others), so type and bytes count.
function parseExport(text) {
  const values = new Map();
  const joined = text.replace(/^\ufeff/, '').replace(/\\\r?\n\s*/g, '');
  for (const line of joined.split(/\r?\n/)) {
    const m = /^("(?:[^"\\]|\\.)*"|@)=(.*)$/.exec(line);
    if (m) values.set(m[1], m[2]);
  }
  return values;
}

async function exportKey(wp, key) {
  const file = path.join(wp.paths.scratch, 'export.reg');
  fs.rmSync(file, { force: true });
  const done = await wp.wineReg(['export', key, wp.winPath(file), '/y']);
  if (done.code !== 0) throw new Error(`reg export ${key}: ${done.stderr}`);
  const bytes = fs.readFileSync(file);
  const text = bytes[0] === 0xff && bytes[1] === 0xfe ? bytes.toString('utf16le') : bytes.toString('utf8');
  return parseExport(text);
}

async function snapshot(wp) {
  return { fonts: await exportKey(wp, kFontsKey), subst: await exportKey(wp, kSubstKey) };
}

// Differences between two snapshots, as lines; values named in `added` may be new
// in `after` (the registrations of installed fonts, which undo keeps by design).
function compare(before, after, added = new Set()) {
  const lines = [];
  for (const part of ['fonts', 'subst']) {
    for (const [name, data] of before[part]) {
      if (!after[part].has(name)) lines.push(`${part}: ${name} is gone (was ${data})`);
      else if (after[part].get(name) !== data) lines.push(`${part}: ${name} is ${after[part].get(name)}, was ${data}`);
    }
    for (const [name, data] of after[part]) {
      if (!before[part].has(name) && !(part === 'fonts' && added.has(name))) lines.push(`${part}: ${name}=${data} is new`);
    }
  }
  return lines;
}

// backup.json as written by the exe: absent, or a whole record. Returns null when
// it is absent, the record when it is whole, and throws when it is anything else.
function checkBackupFile(file) {
  let bytes;
  try {
    bytes = fs.readFileSync(file);
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
  const text = bytes.toString('utf8');
  let record;
  try {
    record = JSON.parse(text);
  } catch (e) {
    throw new Error(`backup.json is not JSON (${bytes.length} bytes): ${e.message}`);
  }
  const ok = record && typeof record === 'object' && typeof record.created === 'string' &&
    record.fonts && typeof record.fonts === 'object' && record.subst && typeof record.subst === 'object' &&
    Array.isArray(record.installed) && typeof record.applied === 'string' && typeof record.scope === 'string' &&
    text.startsWith('{\n') && text.endsWith('\n}');
  if (!ok) throw new Error(`backup.json is not a whole record: ${text.slice(0, 200)}`);
  return record;
}

module.exports = { seedRegistry, snapshot, compare, checkBackupFile, kSeedFonts };
