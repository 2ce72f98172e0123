// The page's own layer over the WASI shim: where @bjorn3/browser_wasi_shim
// 0.4.2 (the version web/package-lock.json pins) does a thing in a way that
// costs a scan of many images its pace, or does not do it, this says what and
// does it instead. The build puts it between the shim and the worker. Each
// override names the shim's method it replaces; a new version of the shim
// is read against this list before it is taken.
"use strict";
const { WASI, File, Directory, OpenFile, OpenDirectory, PreopenDirectory, wasi: wasiDefinitions } =
  browserWasiShim;

// fd_write, fd_pwrite (OpenFile): the shim makes a new array of the file's
// new size on every write past the end and copies the whole file into it, so
// that standard output, written a line at a time, costs the square of its
// length. Here a file keeps room to grow, doubling, and its `data` is a view
// of the written part, as the shim's other methods (reads, stat, seek,
// truncation) expect: they read `data` and its byteLength only. Past a
// mebibyte (a fixed copy of a large image) it grows four-fold: each new room
// is fresh memory, which the system hands over a page at a time as it is
// first written, and growing by four touches a third more than the file,
// where doubling touches twice it (a 52 MB copy written in 30 ms, not 50).
function writeAt(file, bytes, offset) {
  const end = offset + bytes.byteLength;
  const data = file.data;
  if (end > data.byteLength) {
    let grown;
    if (data.byteOffset === 0 && end <= data.buffer.byteLength) {
      grown = new Uint8Array(data.buffer, 0, end);
    } else {
      const growth = data.byteLength < 1 << 20 ? 2 : 4;
      grown = new Uint8Array(new ArrayBuffer(Math.max(end, growth * data.byteLength)), 0, end);
      grown.set(data);
    }
    // Room left by an earlier truncation holds no stale bytes: a gap reads
    // as zeros, as a file's hole does.
    grown.fill(0, data.byteLength, offset);
    file.data = grown;
  }
  file.data.set(bytes, offset);
}
OpenFile.prototype.fd_write = function (bytes) {
  if (this.file.readonly) return { ret: wasiDefinitions.ERRNO_BADF, nwritten: 0 };
  writeAt(this.file, bytes, Number(this.file_pos));
  this.file_pos += BigInt(bytes.byteLength);
  return { ret: 0, nwritten: bytes.byteLength };
};
OpenFile.prototype.fd_pwrite = function (bytes, offset) {
  if (this.file.readonly) return { ret: wasiDefinitions.ERRNO_BADF, nwritten: 0 };
  writeAt(this.file, bytes, Number(offset));
  return { ret: 0, nwritten: bytes.byteLength };
};
// The WASI imports of one run (WASI's wasiImport), mended: how many bytes
// its arguments take, and its writes.
function mendImports(host, argv) {
  countArgumentBytes(host, argv);
  writeFromMemory(host);
}

// args_sizes_get (the WASI import): the shim counts an argument's characters
// where its UTF-8 bytes are meant; a name outside ASCII would overrun the
// program's memory.
function countArgumentBytes(host, argv) {
  host.wasiImport.args_sizes_get = (argc, size) => {
    const view = new DataView(host.inst.exports.memory.buffer);
    const encoder = new TextEncoder();
    view.setUint32(argc, argv.length, true);
    view.setUint32(size, argv.reduce((sum, arg) => sum + encoder.encode(arg).length + 1, 0), true);
    return 0;
  };
}

// fd_write (the WASI import): the shim copies each piece
// a program writes out of its memory before it hands it to the file, which
// copies it again. Here the file is given a view of the program's memory,
// which OpenFile.fd_write above copies once, into the file (every other Fd
// the programs are given refuses writes). Memory cannot grow while the
// call lasts: no code of the program's runs meanwhile.
function writeFromMemory(host) {
  host.wasiImport.fd_write = (fd, pieces, count, writtenAt) => {
    const memory = host.inst.exports.memory.buffer;
    const view = new DataView(memory);
    const file = host.fds[fd];
    if (file === undefined) return wasiDefinitions.ERRNO_BADF;
    let written = 0;
    for (let i = 0; i < count; i++) {
      const at = view.getUint32(pieces + 8 * i, true);
      const length = view.getUint32(pieces + 8 * i + 4, true);
      const { ret, nwritten } = file.fd_write(new Uint8Array(memory, at, length));
      if (ret !== 0) {
        view.setUint32(writtenAt, written, true);
        return ret;
      }
      written += nwritten;
      if (nwritten !== length) break;
    }
    view.setUint32(writtenAt, written, true);
    return 0;
  };
}
// A file's written bytes, to hand on: the view of its own buffer (the room
// it grew into beside them), which the worker transfers, not copies; the
// file is not written again.
function writtenBytes(file) {
  return file.data;
}

// fd_readdir_single (OpenDirectory): the shim turns the folder's whole map
// into an array for each entry it gives, so that reading a folder costs the
// square of its entries. Here the entries are taken once, when a program
// starts reading the folder from its first entry, and given from that list,
// as a POSIX readdir gives a folder as it was when it was opened or rewound.
OpenDirectory.prototype.fd_readdir_single = function (cookie) {
  const { Dirent, FILETYPE_DIRECTORY } = wasiDefinitions;
  if (cookie === 0n) return { ret: 0, dirent: new Dirent(1n, this.dir.ino, ".", FILETYPE_DIRECTORY) };
  if (cookie === 1n) {
    this.listed = [...this.dir.contents];
    return { ret: 0, dirent: new Dirent(2n, this.dir.parent_ino(), "..", FILETYPE_DIRECTORY) };
  }
  if (this.listed === undefined || cookie === 2n) this.listed = [...this.dir.contents];
  const index = Number(cookie - 2n);
  if (index >= this.listed.length) return { ret: 0, dirent: null };
  const [name, entry] = this.listed[index];
  // A chosen file is a regular file, whether its bytes have come or not.
  const type = entry instanceof ChosenFile ? wasiDefinitions.FILETYPE_REGULAR_FILE : entry.stat().filetype;
  return { ret: 0, dirent: new Dirent(cookie + 1n, entry.ino, name, type) };
};

// fd_fdstat_set_flags (OpenFile): the shim refuses any change. A file in
// memory is never waited for, so whether its reads may wait (O_NONBLOCK,
// which the programs clear on an image that is a device, never on a file)
// changes nothing.
OpenFile.prototype.fd_fdstat_set_flags = () => 0;

// The shim has no file that stays where the user chose it: its files are
// arrays in memory. A ChosenFile is a file the user chose, whose bytes the
// page has read (whole for an image, an archive or a catalogue; the first
// bytes of a file chosen alone under another name, as many as four sides and
// a header hold, never a whole file that is no image) and the browser's own
// File (a Blob) kept where there is more, or the whole one could not be read
// at once. A read past the bytes read takes the 8 MiB piece of the File it falls in, by
// Blob.slice, with a synchronous FileReaderSync (a worker may wait): the
// browser's every read costs it time of its own (8 MiB pieces read a file
// in half the time 1 MiB pieces do). The last PIECES_KEPT pieces are kept
// while the file is open, as the scan reads an image twice when it copies
// it (its walk, then its copy), and no more, whatever the file's size.
const PIECE = 1 << 23;
const PIECES_KEPT = 8;
// Its bytes are the worker's entry of the file (`held`), which may still
// wait for them (see waitForBytes in worker.js).
class ChosenFile extends File {
  constructor(held, opened, closed) {
    super([], { readonly: true });
    this.held = held;
    this.opened = opened;
    this.closed = closed;
  }
  get bytes() {
    return this.held.size;
  }
  get first() {
    return this.held.first;
  }
  get blob() {
    return this.held.blob;
  }
  get size() {
    return BigInt(this.bytes);
  }
  path_open(oflags, rights, fdflags) {
    if ((rights & BigInt(wasiDefinitions.RIGHTS_FD_WRITE)) !== 0n || (oflags & wasiDefinitions.OFLAGS_TRUNC) !== 0)
      return { ret: wasiDefinitions.ERRNO_PERM, fd_obj: null };
    this.opened(this.held);
    return { ret: 0, fd_obj: new OpenChosenFile(this) };
  }
}
class OpenChosenFile extends OpenFile {
  constructor(file) {
    super(file);
    this.pieces = new Map(); // index -> its bytes, read when first asked for
  }
  fd_close() {
    this.pieces.clear();
    this.file.closed(this.file.held);
    return 0;
  }
  piece(index) {
    let bytes = this.pieces.get(index);
    if (bytes === undefined) {
      // Past the first bytes of a file with no File kept (one no program
      // is given to check): a read error.
      if (this.file.blob === null) throw new Error("not read");
      const start = index * PIECE;
      const slice = this.file.blob.slice(start, Math.min(start + PIECE, this.file.bytes));
      bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(slice));
      if (this.pieces.size === PIECES_KEPT) this.pieces.delete(this.pieces.keys().next().value);
      this.pieces.set(index, bytes);
    }
    return bytes;
  }
  // Bytes from `offset`, at most `size`, fewer at the end of the file.
  bytesAt(offset, size) {
    const start = Math.min(offset, this.file.bytes);
    const end = Math.min(offset + size, this.file.bytes);
    if (end <= this.file.first.byteLength) return this.file.first.subarray(start, end);
    const first = Math.floor(start / PIECE);
    const last = Math.floor(Math.max(end - 1, start) / PIECE);
    if (first === last) return this.piece(first).subarray(start - first * PIECE, end - first * PIECE);
    // A read across pieces: its bytes put together.
    const bytes = new Uint8Array(end - start);
    for (let index = first; index <= last; index++) {
      const piece = this.piece(index);
      const from = Math.max(start - index * PIECE, 0);
      const to = Math.min(end - index * PIECE, piece.byteLength);
      bytes.set(piece.subarray(from, to), index * PIECE + from - start);
    }
    return bytes;
  }
  // A file the browser can no longer read (moved, changed since it was
  // chosen) fails the read, as a disk's error does: the program says so.
  fd_pread(size, offset) {
    try {
      return { ret: 0, data: this.bytesAt(Number(offset), size) };
    } catch {
      return { ret: wasiDefinitions.ERRNO_IO, data: new Uint8Array(0) };
    }
  }
  fd_read(size) {
    try {
      const data = this.bytesAt(Number(this.file_pos), size);
      this.file_pos += BigInt(data.byteLength);
      return { ret: 0, data };
    } catch {
      return { ret: wasiDefinitions.ERRNO_IO, data: new Uint8Array(0) };
    }
  }
  fd_seek(offset, whence) {
    const { WHENCE_SET, WHENCE_CUR, WHENCE_END, ERRNO_INVAL } = wasiDefinitions;
    const from = { [WHENCE_SET]: 0n, [WHENCE_CUR]: this.file_pos, [WHENCE_END]: this.file.size }[whence];
    if (from === undefined || from + offset < 0n) return { ret: ERRNO_INVAL, offset: 0n };
    this.file_pos = from + offset;
    return { ret: 0, offset: this.file_pos };
  }
}
