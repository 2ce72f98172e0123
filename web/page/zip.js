// A zip of stored (uncompressed) files: enough for text listings and disk
// images, and the same bytes for the same files. Its entries are marked as
// made on Unix, with the mode a file gets there, and their names as UTF-8
// (flag bit 11): Info-ZIP's unzip takes the names of entries made elsewhere
// for a DOS code page, and so would garble ディスク.fds.txt. Past what a zip
// without its 64-bit extension holds (65,535 entries, 4 GiB), it refuses.
const ZIP_ENTRIES = 0xffff;
const ZIP_BYTES = 0xffffffff;
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}
export function zip(files) {
  const total = files.reduce((sum, [path, data]) => sum + 76 + 2 * path.length * 3 + data.length, 22);
  if (files.length > ZIP_ENTRIES || total > ZIP_BYTES)
    throw new Error(
      `${files.length} files of ${total} bytes are more than a zip without its 64-bit extension holds (65,535 files, 4 GiB)`,
    );
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const [path, data] of files) {
    const name = encoder.encode(path);
    const crc = crc32(data);
    // Version 2.0, names in UTF-8 (bit 11), stored, 1980-01-01 00:00.
    const header = (signature, extra) => {
      const fields = new DataView(new ArrayBuffer(extra ? 46 : 30));
      let at = 0;
      const put16 = (value) => (fields.setUint16(at, value, true), (at += 2));
      const put32 = (value) => (fields.setUint32(at, value, true), (at += 4));
      put32(signature);
      // Made by: Unix (3), version 2.0.
      if (extra) put16(0x0314);
      put16(20), put16(0x0800), put16(0), put16(0), put16(0x21);
      put32(crc), put32(data.length), put32(data.length), put16(name.length), put16(0);
      // A regular file, rw-r--r--, in the upper half of the external attributes.
      if (extra) put16(0), put16(0), put16(0), put32(0o100644 * 0x10000), put32(offset);
      return new Uint8Array(fields.buffer);
    };
    parts.push(header(0x04034b50, false), name, data);
    central.push(header(0x02014b50, true), name);
    offset += 30 + name.length + data.length;
  }
  const size = central.reduce((sum, part) => sum + part.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, size, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, new Uint8Array(end.buffer)], { type: "application/zip" });
}
