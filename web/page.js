// tolvane's web page: the user's images, dropped or chosen, handed to
// tolvane-scan and tolvane (built for WebAssembly, run in a worker). The
// scan's verdicts, read from its JSON Lines, become a card an image; its
// listings and lines are shown as the programs wrote them. Nothing read from
// a file ever becomes markup: every name and line is set as text.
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
// The closing count's cases, as a card says them: put here by the page's
// build, from the scan's own table of cases (src/scan/cases.table).
const CASE_WORDS = /* {{CASE_WORDS}} */ {};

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
    announce(`The page cannot run its programs here: ${why}`);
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
// A name or text of the JSON: its text, or its bytes read as UTF-8.
const said = (value) => value.text ?? text(bytesOf(value.bytes));
const plural = (count, one, many) => `${count.toLocaleString("en")} ${count === 1 ? one : many}`;

function announce(words) {
  $("announce").textContent = words;
}

// The chosen files: path -> File, a folder's files under its name. Files
// chosen later are added to them, a file of the same path taking its place.
let chosen = new Map();
let lastScan = null;
let shownImages = []; // the last scan's verdicts, in the walk's order

// What the scan is given: a folder chosen alone, or files chosen alone, by
// their names; anything else (several folders, folders and files) as the
// folder that holds them all, the page's own: ".".
function operands() {
  const tops = topNames([...chosen.keys()]);
  const folders = topNames([...chosen.keys()].filter((path) => path.includes("/")));
  if (folders.length === 0 || (folders.length === 1 && tops.length === 1)) return tops;
  return ["."];
}
// The names at the top of `paths`, a folder's once, in order.
function topNames(paths) {
  return [...new Set(paths.map((path) => path.split("/")[0]))].sort();
}
// An image's path as the page shows it: without the "./" of the page's folder.
const shownPath = (path) => (path.startsWith("./") ? path.slice(2) : path);
// Where -o wrote an image's listing: its path below the folder named, or
// its own name when it was named itself.
function listingName(path) {
  const slash = path.indexOf("/");
  return `${slash < 0 ? path : path.slice(slash + 1)}.txt`;
}

// The first bytes of a file, as many as four sides and a header hold: most
// images whole. The browser takes about as long to read a byte of a file as
// to read these, and as long again to hand a File to the worker, so each
// file the scan checks is read once, here, all at once, and only a file
// longer than that is handed on, for what a program reads past them.
const FIRST_BYTES = 16 + 4 * 65500;
// A file the scan checks: a name that ends in .fds, in any case, or one
// chosen alone, which the scan is given by name. Of the others nothing is read.
const checked = (path) => /\.fds$/i.test(path) || !path.includes("/");

async function choose(files) {
  if (files.size === 0) return;
  const started = performance.now();
  for (const [path, file] of files) chosen.set(path, file);
  showChosen();
  const total = files.size;
  let count = 0;
  showProgress(0, total, `Reading ${plural(total, "file", "files")}…`);
  const read = await Promise.all(
    [...files].map(async ([path, file]) => {
      let first = new Uint8Array(0);
      // One the browser cannot read now is read again when a program reads it.
      if (checked(path))
        first = await file
          .slice(0, FIRST_BYTES)
          .arrayBuffer()
          .then((bytes) => new Uint8Array(bytes), () => first);
      count += 1;
      if (count % 100 === 0) showProgress(count, total, `Read ${count.toLocaleString("en")} of ${total.toLocaleString("en")} files…`);
      const more = checked(path) && first.byteLength < file.size;
      return [path, { size: file.size, first, blob: more ? file : null }];
    }),
  );
  await ask({ type: "files", files: read }, { transfer: read.map(([, { first }]) => first.buffer) });
  await scan(started);
}

function clearChoice() {
  chosen = new Map();
  lastScan = null;
  showChosen();
  for (const id of ["scan-section", "listing-section", "progress-section"]) $(id).hidden = true;
  ask({ type: "clear" });
  announce("Nothing chosen.");
  $("choose-heading").focus();
}

function showChosen() {
  const tops = topNames([...chosen.keys()]);
  $("chosen-summary").hidden = chosen.size === 0;
  $("chosen-text").textContent = `Chosen: ${plural(chosen.size, "file", "files")} in ${plural(tops.length, "place", "places")}. Adding more adds them to these. `;
}

function showProgress(count, total, words) {
  $("progress-section").hidden = false;
  $("progress").max = Math.max(total, 1);
  $("progress").value = Math.min(count, total);
  $("progress-text").textContent = words;
}

function scanOptions() {
  const args = [];
  if ($("headered").checked) args.push("-H");
  args.push("-o", "/listings");
  if ($("fixed").checked) args.push("--fixed", "/fixed");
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
  element.textContent = `Status ${status}: ${words}`;
}

// What an image's status means for it: status 0 lists every side only where
// there is a side to list.
function listingWords(image) {
  if (image.status !== 0) return LISTING_STATUS[image.status] ?? "unknown";
  if (image.sides && image.sides.length === 0) return "no side to list";
  return image.listed_from > 0 ? "every side after its 16-byte header listed" : LISTING_STATUS[0];
}
// The verdict in words: sound; listed, with a warning; needs attention, and why.
function verdictOf(image) {
  if (image.attention) {
    const why = image.cases.map((word) => CASE_WORDS[word] ?? word).join(", ");
    return { kind: "attention", words: `needs attention: ${why}` };
  }
  if (image.diagnostics.length > 0 || image.notes.length > 0) return { kind: "warning", words: "listed, with a warning" };
  return { kind: "sound", words: "sound" };
}

// Scans what is chosen; `started`: when what it answers was asked for (the
// choice, or the option's change), for the time the page tells.
async function scan(started = performance.now()) {
  if (chosen.size === 0) return;
  const total = [...chosen.keys()].length;
  showProgress(0, total, `Checking ${plural(total, "file", "files")}…`);
  const args = ["--json", ...scanOptions(), "--", ...operands()];
  const result = await run("tolvane-scan", args, (opened) =>
    showProgress(opened, total, `Checked ${Math.min(opened, total).toLocaleString("en")} of ${total.toLocaleString("en")} files…`),
  );
  lastScan = { args, result, listings: new Map(result.listings ?? []) };
  $("progress-section").hidden = true;
  $("scan-section").hidden = false;
  $("listing-section").hidden = true;
  showCommand($("scan-command"), "tolvane-scan", args);
  showVerdicts(result);
  $("download-listings").disabled = !result.listings?.length;
  $("download-fixed").hidden = !$("fixed").checked;
  $("download-fixed").disabled = !result.fixed?.length;
  $("download-status").textContent = "";
  $("scan-section").dataset.milliseconds = Math.round(performance.now() - started);
  $("scan-section").dataset.runMilliseconds = Math.round(result.milliseconds);
  // The verdicts in view, said, and the keyboard's place at their head.
  $("scan-heading").focus();
  $("scan-heading").scrollIntoView({ block: "start" });
  if ($("lines").open) await showLines();
  // One image, as a phone's user is sent: its listing straight away.
  if (shownImages.length === 1) showListing(shownImages[0]);
  document.body.dataset.scans = String(Number(document.body.dataset.scans ?? 0) + 1);
}

function showVerdicts(result) {
  const attention = $("attention");
  const sound = $("sound-cards");
  const troubles = $("troubles");
  attention.replaceChildren();
  sound.replaceChildren();
  troubles.replaceChildren();
  if (result.failed) {
    $("scan-status").textContent = `The scan could not run: ${result.failed}`;
    $("sound").hidden = true;
    announce($("scan-status").textContent);
    return;
  }
  const images = [];
  let summary = null;
  for (const line of text(result.stdout).split("\n")) {
    if (line === "") continue;
    const object = JSON.parse(line);
    if (object.type === "image") images.push(object);
    else if (object.type === "summary") summary = object;
    else if (object.type === "trouble") {
      const item = document.createElement("li");
      item.textContent = said(object.text);
      troubles.append(item);
    }
  }
  const verdicts = images.map((image) => ({ image, verdict: verdictOf(image) }));
  shownImages = images;
  // Those that need attention first, then those with a warning, in the
  // walk's order; the sound ones folded, made into cards when opened.
  for (const kind of ["attention", "warning"])
    for (const { image, verdict } of verdicts) if (verdict.kind === kind) attention.append(card(image, verdict));
  const soundOnes = verdicts.filter(({ verdict }) => verdict.kind === "sound");
  $("sound").hidden = soundOnes.length === 0;
  $("sound").open = false;
  $("sound-summary").textContent = plural(soundOnes.length, "sound image", "sound images");
  pendingSound = soundOnes;
  const count = (kind) => verdicts.filter(({ verdict }) => verdict.kind === kind).length;
  const needing = count("attention");
  const parts = [`${needing.toLocaleString("en")} need${needing === 1 ? "s" : ""} attention`];
  if (count("warning") > 0) parts.push(`${count("warning").toLocaleString("en")} listed with a warning`);
  parts.push(`${soundOnes.length.toLocaleString("en")} sound`);
  if (troubles.children.length > 0) parts.push(plural(troubles.children.length, "trouble of the scan's own", "troubles of the scan's own"));
  const status = summary?.status ?? result.status;
  showStatus($("scan-status"), status, `${SCAN_STATUS[status] ?? "unknown"}. ${plural(images.length, "image", "images")} checked: ${parts.join(", ")}.`);
  announce($("scan-status").textContent);
}

let pendingSound = [];
$("sound").addEventListener("toggle", () => {
  if (!$("sound").open || pendingSound.length === 0) return;
  const cards = pendingSound.map(({ image, verdict }) => card(image, verdict));
  pendingSound = [];
  $("sound-cards").append(...cards);
});

let nextCard = 0;
function card(image, verdict) {
  const item = document.createElement("li");
  item.className = `card ${verdict.kind}`;
  const path = shownPath(said(image.path));
  item.dataset.path = said(image.path);
  item.dataset.status = image.status;
  item.dataset.verdict = verdict.kind;
  const name = document.createElement("h3");
  name.className = "name";
  name.id = `card-${nextCard++}`;
  name.textContent = path;
  const words = document.createElement("p");
  words.className = "verdict";
  words.textContent = verdict.words[0].toUpperCase() + verdict.words.slice(1);
  const status = document.createElement("p");
  status.className = "card-status";
  status.textContent = `Status ${image.status}: ${listingWords(image)}`;
  item.append(name, words, status);
  const sentences = [
    ...image.notes.map((note) => said(note.text)),
    ...image.diagnostics.map((diagnostic) =>
      diagnostic.at === null ? said(diagnostic.text) : `${said(diagnostic.text)} (at byte ${diagnostic.at.toLocaleString("en")})`,
    ),
  ];
  if (sentences.length > 0) {
    const list = document.createElement("ul");
    list.className = "notes";
    for (const sentence of sentences) {
      const note = document.createElement("li");
      note.textContent = sentence;
      list.append(note);
    }
    item.append(list);
  }
  if (image.copy) {
    const copy = document.createElement("p");
    copy.className = "copy";
    const copied = verdictOf(image.copy);
    copy.textContent = `Its fixed copy ${said(image.copy.path)}: ${copied.words}`;
    item.append(copy);
  }
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = "Show its listing";
  button.setAttribute("aria-describedby", name.id);
  button.addEventListener("click", () => showListing(image));
  item.append(button);
  return item;
}

// An image's listing as the scan wrote it (-o): tolvane's lines, and its
// diagnostics as tolvane prints them.
function showListing(image) {
  const path = said(image.path);
  const listing = lastScan?.listings.get(listingName(path));
  $("listing-section").hidden = false;
  $("listing-name").textContent = shownPath(path);
  $("listing-about").textContent =
    image.listed_from > 0
      ? "Of the sides after its 16-byte header (-H): what tolvane lists of the image without the header."
      : "What tolvane lists of it, as tolvane-scan -o wrote it.";
  // A listing past a header is no command of tolvane's on this file.
  $("listing-command-line").hidden = image.listed_from > 0;
  showCommand($("listing-command"), "tolvane", [path]);
  showStatus($("listing-status"), image.status, listingWords(image));
  $("listing-output").textContent = listing ? text(listing) : "";
  $("listing-errors").textContent = image.diagnostics.map((diagnostic) => `tolvane: ${said(diagnostic.text)}\n`).join("");
  if (!listing) $("listing-about").textContent += " The scan wrote no listing for it.";
  $("listing-section").dataset.path = path;
  $("listing-heading").focus();
  $("listing-heading").scrollIntoView({ block: "start" });
  document.body.dataset.listings = String(Number(document.body.dataset.listings ?? 0) + 1);
}

// The scan's lines, as the command line prints them: the same scan without
// --json, run when they are asked for.
async function showLines() {
  const args = [...($("verbose").checked ? ["-v"] : []), ...scanOptions(), "--", ...operands()];
  const result = await run("tolvane-scan", args);
  showCommand($("lines-command"), "tolvane-scan", args);
  if (result.failed) {
    $("lines-status").textContent = `The scan could not run: ${result.failed}`;
    $("lines-output").textContent = "";
    $("lines-errors").textContent = "";
  } else {
    showStatus($("lines-status"), result.status, SCAN_STATUS[result.status] ?? "unknown");
    $("lines-output").textContent = text(result.stdout);
    $("lines-errors").textContent = text(result.stderr);
  }
  document.body.dataset.lines = String(Number(document.body.dataset.lines ?? 0) + 1);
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
  const files = new Map([...input.files].map((file) => [file.webkitRelativePath || file.name, file]));
  // The same file may be chosen again, and adds what it holds again.
  input.value = "";
  return files;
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
$("clear").addEventListener("click", clearChoice);
for (const option of ["headered", "fixed"]) $(option).addEventListener("change", () => scan());
$("verbose").addEventListener("change", () => {
  if ($("lines").open && chosen.size > 0) showLines();
});
$("lines").addEventListener("toggle", () => {
  if ($("lines").open && chosen.size > 0) showLines();
});
$("copy-lines").addEventListener("click", async () => {
  try {
    await navigator.clipboard.writeText($("lines-output").textContent + $("lines-errors").textContent);
    $("copy-status").textContent = "Copied.";
  } catch {
    // No clipboard here: the lines selected, for the user's own copy.
    getSelection().selectAllChildren($("lines-output"));
    $("copy-status").textContent = "Selected: copy them with the keyboard or the menu.";
  }
});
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
  download("tolvane-listings.zip", lastScan.result.listings),
);
$("download-fixed").addEventListener("click", () => download("tolvane-fixed.zip", lastScan.result.fixed));
document.body.dataset.ready = "true";
