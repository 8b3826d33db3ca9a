'use strict';
// The smallest font the name reader takes: a table directory with one name table
// holding a Windows English family name. Fonts applied by the stress runs are made
// here, under family names that Wine has not registered itself (it registers the
// host's fonts in the Fonts key and re-registers them behind our back).
function tinyFont(family) {
  const be16 = (v) => Buffer.from([v >> 8, v & 0xff]);
  const be32 = (v) => Buffer.concat([be16(v >>> 16), be16(v & 0xffff)]);
  const text = Buffer.from(family, 'utf16le').swap16();
  const name = Buffer.concat([
    be16(0), be16(1), be16(6 + 12),  // version, count, storageOffset
    be16(3), be16(1), be16(0x409), be16(1), be16(text.length), be16(0),  // Windows, English, family
    text,
  ]);
  const head = Buffer.concat([
    Buffer.from([0, 1, 0, 0]), be16(1), be16(16), be16(0), be16(0),  // sfnt version, one table
    Buffer.from('name'), be32(0), be32(12 + 16), be32(name.length),  // tag, checksum, offset, length
  ]);
  return Buffer.concat([head, name]);
}

module.exports = { tinyFont };
