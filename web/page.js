// tolvane's web page: the user's images, dropped or chosen, handed to
// tolvane-scan and tolvane (built for WebAssembly, run in a worker). The
// scan's verdicts, read from its JSON Lines, become a card an image; its
// listings and lines are shown as the programs wrote them. This file wires
// the page's parts together: the worker's client, the choice of files, the
// cards, the zip writer and the shell's quoting, each a module of its own
// that the build bundles into the page.
import { $, announce, counted, payload, plural, text } from "./page/dom.js";
import { ask, onWorker, run, tell } from "./page/worker-client.js";
import {
  FIRST_BYTES,
  READS_IN_FLIGHT,
  catalogues,
  checked,
  fromDrop,
  fromInput,
  operands,
  readWhole,
  state,
  topNames,
} from "./page/choice.js";
import { SCAN_STATUS, onlyImage, showCommand, showListing, showStatus, showVerdicts } from "./page/cards.js";
import { zip } from "./page/zip.js";

async function choose(files) {
  if (files.size === 0) return;
  const started = performance.now();
  for (const [path, file] of files) state.chosen.set(path, file);
  suspends = (await suspendsAsked).suspends;
  if (suspends) {
    // The reads begin first; what is chosen is shown meanwhile.
    const scanned = scan(started);
    showChosen();
    await scanned;
    return;
  }
  showChosen();
  // Every file the scan reads, read before it starts, once.
  const toRead = inWalkOrder([...files]).filter(([path]) => checked(path));
  showProgress(0, toRead.length, `Reading ${plural(toRead.length, "file", "files")}…`);
  const read = [];
  await readEach(toRead, (batch) => {
    read.push(...batch);
    if (read.length % 512 < batch.length)
      showProgress(read.length, toRead.length, `Read ${counted(read.length)} of ${counted(toRead.length)} files…`);
  });
  const others = [...files].filter(([path]) => !checked(path)).map(([path, file]) => [path, sizeOnly(file)]);
  await ask({ type: "files", files: [...read, ...others] }, { transfer: read.map(([, { first }]) => first.buffer) });
  await scan(started);
}

// Whether the worker's programs wait for a file's bytes (JSPI): asked as the
// page opens, answered before anything is chosen.
const suspendsAsked = ask({ type: "names", paths: [], files: [] });
let suspends = false;
const sizeOnly = (file) => ({ size: file.size, first: new Uint8Array(0), blob: null });

// Runs tolvane-scan with `args` on what is chosen. Where its programs wait
// for bytes, the scan starts at once, and every file it reads is read and
// handed over meanwhile, in the order it meets them, no more than AHEAD past
// those the worker has let go of: it waits only for a file not read yet.
async function scanChosen(args, progress) {
  if (!suspends) return run("tolvane-scan", args, progress);
  const entries = inWalkOrder([...state.chosen]);
  const toRead = entries.filter(([path]) => checked(path));
  const others = entries.filter(([path]) => !checked(path)).map(([path, file]) => [path, sizeOnly(file)]);
  // The worker takes its messages in their order: the names, the run, then
  // the files; the reads start at once, waiting for neither's answer.
  const named = ask({ type: "names", paths: toRead.map(([path]) => path), files: others });
  const running = run("tolvane-scan", args, progress);
  await Promise.all([named, readEach(toRead, hand, true)]);
  return running;
}

// Hands files read to the worker, their buffers moved; no answer is awaited.
const hand = (batch) => tell({ type: "files", files: batch }, batch.map(([, { first }]) => first.buffer));

// The worker's files read ahead of those it has let go of, at most: what
// its memory holds of a collection however large.
const AHEAD = 256;
const flow = { letGo: 0, waiting: [], started: new Set() };
onWorker("let-go", ({ count }) => {
  flow.letGo = count;
  for (const wake of flow.waiting.splice(0)) wake();
});
// A file the worker waits for, read and handed over at once: one it let go
// of and a program opens again, or one the reads have not come to.
onWorker("need", async ({ path, again }) => {
  // (One the reads have begun is on its way.)
  if (!again && flow.started.has(path)) return;
  const file = state.chosen.get(path);
  if (file) hand([await readChosen(path, file)]);
});

// Reads each of `entries` ([path, File]) as readChosen() does, a bounded
// number in flight, in their order, handing what is read to `take` in
// batches: every few files, and the last; `paced`: no more than AHEAD past
// those the worker has let go of.
async function readEach(entries, take, paced = false) {
  let next = 0;
  let batch = [];
  const flush = () => {
    if (batch.length > 0) take(batch);
    batch = [];
  };
  if (paced) {
    flow.letGo = 0;
    flow.started = new Set();
  }
  const reader = async () => {
    for (;;) {
      while (paced && next < entries.length && next - flow.letGo > AHEAD) {
        // What is read goes before the wait: the scan may be waiting for it.
        flush();
        await new Promise((wake) => flow.waiting.push(wake));
      }
      if (next >= entries.length) break;
      const [path, file] = entries[next++];
      if (paced) flow.started.add(path);
      // (Read first, then added: the batch may have been handed on meanwhile.)
      const read = await readChosen(path, file);
      batch.push(read);
      // The last reads go at once: nothing follows to fill a batch.
      if (batch.length >= BATCH || next >= entries.length) flush();
    }
  };
  await Promise.all(Array.from({ length: READS_IN_FLIGHT }, reader));
  flush();
}
const BATCH = 16;

// `entries` ([path, File]) in the order the scan walks them: folder by
// folder, each name's UTF-8 bytes compared, a name before any longer one it
// begins. Sorted only when the browser's order is another.
function inWalkOrder(entries) {
  // (Paths taken by index: a destructured pair costs its iterator.)
  const compare = (a, b) => walkOrder(a[0], b[0]);
  for (let i = 1; i < entries.length; i++) if (compare(entries[i - 1], entries[i]) > 0) return entries.sort(compare);
  return entries;
}
// The walk's order of two paths is that of their characters with "/" below
// every other (a name that ends first, at its "/", is the one it begins);
// below U+D800 the characters' own codes order them as UTF-8's bytes do,
// and from there the bytes themselves are compared.
function walkOrder(a, b) {
  const end = Math.min(a.length, b.length);
  for (let i = 0; i < end; i++) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(i);
    if (x === y) continue;
    if (x === SLASH || y === SLASH) return x === SLASH ? -1 : 1;
    if (x < 0xd800 && y < 0xd800) return x - y;
    return byteOrder(utf8.encode(a), utf8.encode(b));
  }
  return a.length - b.length;
}
const SLASH = 0x2f;
const utf8 = new TextEncoder();
function byteOrder(a, b) {
  const end = Math.min(a.length, b.length);
  for (let i = 0; i < end; i++) {
    if (a[i] === b[i]) continue;
    if (a[i] === SLASH || b[i] === SLASH) return a[i] === SLASH ? -1 : 1;
    return a[i] - b[i];
  }
  return a.length - b.length;
}

// What the worker is given of a chosen file: its bytes, whole where the
// scan reads it whole; else its first bytes and the File itself for the rest
// (one chosen alone under another name, or too large for the browser to
// read at once); of a file the scan never reads, its size alone. A file the
// browser cannot read now is read again when a program reads it.
async function readChosen(path, file) {
  const none = new Uint8Array(0);
  if (!checked(path)) return [path, { size: file.size, first: none, blob: null }];
  if (readWhole(path)) {
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      return [path, { size: bytes.byteLength, first: bytes, blob: null }];
    } catch {
      return [path, { size: file.size, first: none, blob: file }];
    }
  }
  const first = await file
    .slice(0, FIRST_BYTES)
    .arrayBuffer()
    .then((bytes) => new Uint8Array(bytes), () => none);
  return [path, { size: file.size, first, blob: first.byteLength < file.size ? file : null }];
}

function clearChoice() {
  state.chosen = new Map();
  state.lastScan = null;
  showChosen();
  for (const id of ["scan-section", "listing-section", "progress-section"]) $(id).hidden = true;
  ask({ type: "clear" });
  announce("Nothing chosen.");
  $("choose-heading").focus();
}

function showChosen() {
  const tops = topNames([...state.chosen.keys()]);
  $("chosen-summary").hidden = state.chosen.size === 0;
  $("chosen-text").textContent = `Chosen: ${plural(state.chosen.size, "file", "files")} in ${plural(tops.length, "place", "places")}. Adding more adds them to these. `;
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
  for (const catalogue of catalogues()) args.push("--dat", catalogue);
  return args;
}

// Scans what is chosen; `started`: when what it answers was asked for (the
// choice, or the option's change), for the time the page tells. A new
// choice takes the keyboard's place to the verdicts; an option changed
// leaves it on the option, the new verdict said in the live region.
async function scan(started = performance.now(), { keepFocus = false } = {}) {
  if (state.chosen.size === 0) return;
  const total = state.chosen.size;
  const args = ["--json", ...scanOptions(), "--", ...operands()];
  const scanned = scanChosen(args, (opened) =>
    showProgress(opened, total, `Checked ${counted(Math.min(opened, total))} of ${counted(total)} files…`),
  );
  showProgress(0, total, `Checking ${plural(total, "file", "files")}…`);
  const result = await scanned;
  state.lastScan = { args, result, listings: new Map(result.listings ?? []) };
  $("progress-section").hidden = true;
  $("scan-section").hidden = false;
  $("listing-section").hidden = true;
  showCommand($("scan-command"), "tolvane-scan", args);
  // Many files chosen make a long command: folded, so that the cards come
  // first; a short one is shown.
  $("scan-command-fold").open = $("scan-command").textContent.length <= 120;
  showVerdicts(result);
  $("download-listings").disabled = !result.listings?.length;
  $("download-fixed").hidden = !$("fixed").checked;
  $("download-fixed").disabled = !result.fixed?.length;
  $("download-status").textContent = "";
  // The verdicts in view, said, and the keyboard's place at their head.
  if (!keepFocus) {
    $("scan-heading").focus();
    $("scan-heading").scrollIntoView({ block: "start" });
  }
  if ($("lines").open) await showLines();
  // One image, as a phone's user is sent: its listing straight away.
  const only = onlyImage();
  if (only) showListing(only);
  // The page's time: up to the cards (and a listing) painted.
  await new Promise((painted) => requestAnimationFrame(() => setTimeout(painted, 0)));
  $("scan-section").dataset.milliseconds = Math.round(performance.now() - started);
  $("scan-section").dataset.runMilliseconds = Math.round(result.milliseconds);
  document.body.dataset.scans = String(Number(document.body.dataset.scans ?? 0) + 1);
}

// The scan's lines, as the command line prints them: the same scan without
// --json, run when they are asked for.
async function showLines() {
  const args = [...($("verbose").checked ? ["-v"] : []), ...scanOptions(), "--", ...operands()];
  const result = await scanChosen(args);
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

$("pick-files").addEventListener("change", (event) => choose(fromInput(event.target)));
$("pick-folder").addEventListener("change", (event) => choose(fromInput(event.target)));
$("clear").addEventListener("click", clearChoice);
for (const option of ["headered", "fixed"])
  $(option).addEventListener("change", () => scan(performance.now(), { keepFocus: true }));
$("verbose").addEventListener("change", () => {
  if ($("lines").open && state.chosen.size > 0) showLines();
});
$("lines").addEventListener("toggle", () => {
  if ($("lines").open && state.chosen.size > 0) showLines();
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
  download("tolvane-listings.zip", state.lastScan.result.listings),
);
$("download-fixed").addEventListener("click", () => download("tolvane-fixed.zip", state.lastScan.result.fixed));
// The libraries' notices, set as text when they are first opened.
$("notices-fold").addEventListener("toggle", () => {
  if ($("notices-fold").open && $("notices").textContent === "") $("notices").textContent = payload.notices;
});
document.body.dataset.ready = "true";
