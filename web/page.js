// tolvane's web page: the user's images, dropped or chosen, handed to
// tolvane-scan and tolvane (built for WebAssembly, run in a worker), and what
// they print shown as text: nothing read from a file ever becomes markup.
"use strict";

const payload = JSON.parse(document.getElementById("payload").textContent);
const $ = (id) => document.getElementById(id);

const SCAN_STATUS = {
  0: "every image is sound",
  1: "one or more images need attention",
  2: "trouble of the scan's own",
};
const LISTING_STATUS = {
  0: "every side listed",
  1: "no image named",
  2: "the image cannot be opened",
  3: "the image ended inside a side header",
  4: "a side does not begin with the disk signature",
  5: "a file amount block has the wrong block code",
  6: "a file header block has the wrong block code",
  7: "a file data block has the wrong block code",
  8: "the listing could not be written",
  9: "reading the image failed",
};

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const worker = (() => {
  // From a blob: a page opened from disk may start no worker from a file.
  const url = URL.createObjectURL(new Blob([payload.worker], { type: "text/javascript" }));
  const started = new Worker(url);
  const programs = {};
  for (const [name, base64] of Object.entries(payload.programs)) programs[name] = bytesOf(base64);
  started.postMessage({ type: "programs", programs });
  started.onerror = (event) => {
    const why = event.message ?? "its worker failed";
    $("progress-section").hidden = false;
    $("progress-text").textContent = `The page cannot run its programs here: ${why}`;
    console.error(why);
    // What waits on the worker gets its failure, and so does all asked later.
    workerFailed = why;
    for (const run of waiting.values()) run.resolve({ failed: why });
    waiting.clear();
  };
  return started;
})();

// One run at a time: each answered in turn, its progress told on the way.
let nextRun = 0;
const waiting = new Map();
let workerFailed = null; // why the worker died, once it has
worker.onmessage = ({ data }) => {
  const run = waiting.get(data.id);
  if (!run) return;
  if (data.type === "progress") {
    run.progress(data.count);
  } else {
    waiting.delete(data.id);
    run.resolve(data);
  }
};
function ask(request, { progress = () => {}, transfer = [] } = {}) {
  const id = nextRun++;
  if (workerFailed) return Promise.resolve({ failed: workerFailed });
  return new Promise((resolve) => {
    waiting.set(id, { resolve, progress });
    worker.postMessage({ ...request, id }, transfer);
  });
}
const run = (program, args, progress) => ask({ type: "run", program, args }, { progress });

const decoder = new TextDecoder("utf-8");
const text = (bytes) => decoder.decode(bytes);

// The chosen files: path -> File, a folder's files under its name.
let chosen = new Map();
let lastScan = null;

function operands() {
  return [...new Set([...chosen.keys()].map((path) => path.split("/")[0]))].sort();
}
function images() {
  return [...chosen.keys()].filter((path) => /\.fds$/i.test(path) || !path.includes("/")).sort();
}

async function choose(files) {
  chosen = files;
  // Read here without blocking the page, handed to the worker, not copied.
  const total = files.size;
  let count = 0;
  showProgress(0, total, `Reading ${total} file${total === 1 ? "" : "s"}…`);
  const read = await Promise.all(
    [...files].map(async ([path, file]) => {
      const bytes = new Uint8Array(await file.arrayBuffer());
      count += 1;
      if (count % 50 === 0) showProgress(count, total, `Read ${count} of ${total} files…`);
      return [path, bytes];
    }),
  );
  await ask({ type: "files", files: read }, { transfer: read.map(([, bytes]) => bytes.buffer) });
  showImages();
  await scan();
  // One image, as a phone's user is sent: its listing straight away.
  const only = images();
  if (only.length === 1) await showListing(only[0]);
}

function showProgress(count, total, words) {
  $("progress-section").hidden = false;
  $("progress").max = Math.max(total, 1);
  $("progress").value = Math.min(count, total);
  $("progress-text").textContent = words;
}

function showImages() {
  const list = $("images");
  list.replaceChildren();
  for (const path of images()) {
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = path;
    button.addEventListener("click", () => showListing(path));
    item.append(button);
    list.append(item);
  }
  $("images-section").hidden = list.children.length === 0;
  $("listing-section").hidden = true;
}

function scanArguments() {
  const args = [];
  if ($("verbose").checked) args.push("-v");
  if ($("headered").checked) args.push("-H");
  args.push("-o", "/listings");
  if ($("fixed").checked) args.push("--fixed", "/fixed");
  args.push("--", ...operands());
  return args;
}

// A word as a POSIX shell takes it: as it is when it holds nothing the shell
// reads, else between single quotes (each quote in it as '\''), so that the
// command shown runs as shown.
function shellWord(word) {
  return /^[A-Za-z0-9_@%+=:,./-]+$/.test(word) ? word : `'${word.replaceAll("'", "'\\''")}'`;
}
function showCommand(element, program, args) {
  element.textContent = [program, ...args].map(shellWord).join(" ");
  element.dataset.args = JSON.stringify(args);
}

function showStatus(element, status, words) {
  element.dataset.status = status;
  element.textContent = `Status ${status}: ${words[status] ?? "unknown"}`;
}

async function scan() {
  if (chosen.size === 0) return;
  const total = images().length;
  showProgress(0, total, `Checking ${total} image${total === 1 ? "" : "s"}…`);
  const args = scanArguments();
  const result = await run("tolvane-scan", args, (opened) =>
    showProgress(opened, total, `Checked ${Math.min(opened, total)} of ${total} images…`),
  );
  lastScan = result;
  $("progress-section").hidden = true;
  $("scan-section").hidden = false;
  showCommand($("scan-command"), "tolvane-scan", args);
  $("scan-section").dataset.milliseconds = Math.round(result.milliseconds);
  if (result.failed) {
    $("scan-status").textContent = `The scan could not run: ${result.failed}`;
    $("scan-output").textContent = "";
    $("scan-errors").textContent = "";
  } else {
    showStatus($("scan-status"), result.status, SCAN_STATUS);
    $("scan-output").textContent = text(result.stdout);
    $("scan-errors").textContent = text(result.stderr);
  }
  $("download-listings").disabled = !result.listings?.length;
  $("download-fixed").hidden = !$("fixed").checked;
  $("download-fixed").disabled = !result.fixed?.length;
  document.body.dataset.scans = String(Number(document.body.dataset.scans ?? 0) + 1);
}

async function showListing(path) {
  const result = await run("tolvane", [path]);
  $("listing-section").hidden = false;
  showCommand($("listing-command"), "tolvane", [path]);
  if (result.failed) {
    $("listing-status").textContent = `tolvane could not run: ${result.failed}`;
  } else {
    showStatus($("listing-status"), result.status, LISTING_STATUS);
  }
  $("listing-output").textContent = result.failed ? "" : text(result.stdout);
  $("listing-errors").textContent = result.failed ? "" : text(result.stderr);
  $("listing-section").dataset.path = path;
  $("listing-heading").focus();
  document.body.dataset.listings = String(Number(document.body.dataset.listings ?? 0) + 1);
}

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
function zip(files) {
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
function download(name, files) {
  let archive;
  try {
    archive = zip(files);
    $("download-status").textContent = "";
  } catch (error) {
    $("download-status").textContent = `No ${name}: ${error.message}.`;
    return;
  }
  const link = document.createElement("a");
  link.href = URL.createObjectURL(archive);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// Files from the pickers: a folder's under their path inside it.
function fromInput(input) {
  return new Map([...input.files].map((file) => [file.webkitRelativePath || file.name, file]));
}

// Files and folders dropped: each folder read to its end, names under it.
async function fromDrop(items) {
  const files = new Map();
  const entries = [...items].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
  const readAll = async (folder) => {
    const reader = folder.createReader();
    const all = [];
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) return all;
      all.push(...batch);
    }
  };
  const walk = async (entry, path) => {
    if (entry.isFile) files.set(path, await fileOf(entry));
    else if (entry.isDirectory)
      for (const child of await readAll(entry)) await walk(child, `${path}/${child.name}`);
  };
  for (const entry of entries) await walk(entry, entry.name);
  return files;
}

$("pick-files").addEventListener("change", (event) => choose(fromInput(event.target)));
$("pick-folder").addEventListener("change", (event) => choose(fromInput(event.target)));
for (const option of ["verbose", "headered", "fixed"]) $(option).addEventListener("change", scan);
const drop = $("drop");
drop.addEventListener("dragover", (event) => {
  event.preventDefault();
  drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", async (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  choose(await fromDrop(event.dataTransfer.items));
});
$("download-listings").addEventListener("click", () =>
  download("tolvane-listings.zip", lastScan.listings),
);
$("download-fixed").addEventListener("click", () => download("tolvane-fixed.zip", lastScan.fixed));
document.body.dataset.ready = "true";
