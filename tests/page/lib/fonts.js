// Real fonts under names of our choosing: the page tests need families that only a
// crafted name table gives (HTML-significant characters), on glyphs that a browser
// accepts as a web font.
'use strict';
const fs = require('node:fs');

const kDebianFonts = '/usr/share/fonts/truetype';

function checksum(buf) {
  let sum = 0;
  for (let i = 0; i < buf.length; i += 4) sum = (sum + buf.readUInt32BE(i)) >>> 0;
  return sum;
}

function pad4(buf) {
  return buf.length % 4 ? Buffer.concat([buf, Buffer.alloc(4 - (buf.length % 4))]) : buf;
}

// A format 0 name table holding only Windows Unicode English records.
function nameTable(family) {
  const names = [[1, family], [2, 'Regular'], [3, family + ' Regular'], [4, family],
                 [6, 'CraftedFont-Regular']];
  const strings = names.map(([, text]) => Buffer.from(text, 'utf16le').swap16());
  const header = Buffer.alloc(6 + 12 * names.length);
  header.writeUInt16BE(0, 0);
  header.writeUInt16BE(names.length, 2);
  header.writeUInt16BE(header.length, 4);
  let offset = 0;
  names.forEach(([id], i) => {
    const at = 6 + 12 * i;
    header.writeUInt16BE(3, at);
    header.writeUInt16BE(1, at + 2);
    header.writeUInt16BE(0x409, at + 4);
    header.writeUInt16BE(id, at + 6);
    header.writeUInt16BE(strings[i].length, at + 8);
    header.writeUInt16BE(offset, at + 10);
    offset += strings[i].length;
  });
  return Buffer.concat([header, ...strings]);
}

// The font file at `path` with its name table replaced, so that it reads as `family`.
function withFamily(path, family) {
  const src = fs.readFileSync(path);
  const count = src.readUInt16BE(4);
  const tables = [];
  for (let i = 0; i < count; i++) {
    const at = 12 + 16 * i;
    const tag = src.toString('latin1', at, at + 4);
    const data = tag === 'name' ? nameTable(family)
      : Buffer.from(src.subarray(src.readUInt32BE(at + 8), src.readUInt32BE(at + 8) + src.readUInt32BE(at + 12)));
    tables.push({ tag, data });
  }
  const head = tables.find((t) => t.tag === 'head');
  head.data.writeUInt32BE(0, 8);
  const dir = Buffer.alloc(12 + 16 * count);
  src.copy(dir, 0, 0, 12);
  let offset = dir.length;
  tables.forEach(({ tag, data }, i) => {
    const at = 12 + 16 * i;
    dir.write(tag, at, 'latin1');
    dir.writeUInt32BE(checksum(pad4(data)), at + 4);
    dir.writeUInt32BE(offset, at + 8);
    dir.writeUInt32BE(data.length, at + 12);
    offset += pad4(data).length;
  });
  const font = Buffer.concat([dir, ...tables.map((t) => pad4(t.data))]);
  const headAt = dir.readUInt32BE(12 + 16 * tables.indexOf(head) + 8);
  font.writeUInt32BE((0xb1b0afba - checksum(font)) >>> 0, headAt + 8);
  return font;
}

module.exports = { kDebianFonts, withFamily };
