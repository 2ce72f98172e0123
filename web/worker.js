// The page's worker: runs tolvane and tolvane-scan, built for WebAssembly
// (WASI), on the files the user chose, so that the page stays responsive
// through a long scan. The WASI calls are browser_wasi_shim's, with the
// page's layer over it (shim-layer.js), both of which the page's build puts
// before this script; the page hands this worker the programs and the files.
"use strict";

const programs = new Map(); // name -> WebAssembly.Module
// path -> { size, first: its first bytes, blob: its File or null }, or, for
// a file named before its bytes come, { waiting: true, arrived: a promise }
// until they do (the same object, filled in).
let chosen = new Map();
// Where the browser can suspend a WebAssembly program on a promise (JSPI), a
// program starts before the chosen files' bytes have come: opening or
// measuring a file waits for its bytes, so that the page reads the files
// while the scan checks those read.
const SUSPENDS = typeof WebAssembly.Suspending === "function" && typeof WebAssembly.promising === "function";

// A file named whose bytes have not come (or were let go): `held` waits.
function waitFor(held) {
  held.waiting = true;
  held.asked = false;
  held.again = false;
  held.arrived = new Promise((resolve) => (held.resolve = resolve));
  return held;
}

// Where programs wait for bytes, a chosen file's are let go once no program
// has it open any more, so that a scan holds the files between those read
// and those checked, not the collection; a program that opens it again
// asks the page for it again. The page hears how many were let go since
// the files were named, and reads that far ahead at most.
let letGo = 0;
function openedFile(held) {
  held.open = (held.open ?? 0) + 1;
}
function closedFile(held) {
  held.open -= 1;
  if (!SUSPENDS || held.open > 0 || held.waiting || held.path === undefined) return;
  held.first = null;
  held.blob = null;
  waitFor(held);
  held.again = true;
  letGo += 1;
  if (letGo % 64 === 0) postMessage({ type: "let-go", count: letGo });
}

// The chosen file `path` names from the folder open on `fd`, or null.
function chosenAt(host, fd, at, length) {
  let entry = host.fds[fd]?.dir;
  if (!entry) return null;
  const path = new TextDecoder().decode(new Uint8Array(host.inst.exports.memory.buffer, at, length));
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (!(entry instanceof Directory)) return null;
    entry = entry.contents.get(part);
    if (entry === undefined) return null;
  }
  return entry instanceof ChosenFile ? entry : null;
}

const NEED_AFTER = 50; // milliseconds
// path_open and path_filestat_get (the WASI imports) wait, suspending the
// program, for the bytes of a chosen file that have not come yet.
function waitForBytes(host) {
  for (const name of ["path_open", "path_filestat_get"]) {
    const original = host.wasiImport[name];
    host.wasiImport[name] = new WebAssembly.Suspending(async (fd, flags, at, length, ...rest) => {
      const file = chosenAt(host, fd, at, length);
      const held = file?.held;
      if (held?.waiting) {
        // Asked of the page, once: at once for a file let go of (the page
        // reads it no more); for one not come yet, only if it has not come
        // within a moment (the page's reads are most likely bringing it,
        // and every message takes the page's time from its reads).
        if (!held.asked && held.again) postMessage({ type: "need", path: held.path, again: true });
        else if (!held.asked)
          setTimeout(() => {
            if (held.waiting) postMessage({ type: "need", path: held.path, again: false });
          }, NEED_AFTER);
        held.asked = true;
        await held.arrived;
      }
      return original(fd, flags, at, length, ...rest);
    });
  }
}

// Runs the program's start, suspending it where it waits.
async function start(host, instance) {
  if (!SUSPENDS) return host.start(instance);
  host.inst = instance;
  try {
    await WebAssembly.promising(instance.exports._start)();
    return 0;
  } catch (error) {
    if (error instanceof browserWasiShim.WASIProcExit) return error.code;
    throw error;
  }
}

// The chosen files as a tree of folders, each path's parts a folder's names.
function treeOf(files, opened) {
  const root = new Map();
  for (const [path, file] of files) {
    const parts = path.split("/");
    let folder = root;
    for (const part of parts.slice(0, -1)) {
      if (!folder.has(part)) folder.set(part, new Map());
      folder = folder.get(part);
    }
    const onOpened = (held) => {
      opened();
      openedFile(held);
    };
    folder.set(parts[parts.length - 1], new ChosenFile(file, onOpened, closedFile));
  }
  const build = (map) =>
    new Directory(
      new Map([...map].map(([name, entry]) => [name, entry instanceof Map ? build(entry) : entry])),
    );
  return build(root).contents;
}

// Every file under `folder`, as [path, bytes], `prefix` before each path.
function filesOf(folder, prefix) {
  const found = [];
  for (const [name, entry] of folder.contents) {
    if (entry instanceof Directory) found.push(...filesOf(entry, `${prefix}${name}/`));
    else if (entry instanceof File) found.push([prefix + name, writtenBytes(entry)]);
  }
  return found;
}

// Runs `program` with `args`; standard output and error are files in memory,
// as when a shell sends them to files, so neither is taken for a terminal.
async function run(program, args, files, onOpened) {
  const stdout = new File([]);
  const stderr = new File([]);
  const listings = new PreopenDirectory("/listings", new Map());
  const fixed = new PreopenDirectory("/fixed", new Map());
  const fds = [
    new OpenFile(new File([], { readonly: true })),
    new OpenFile(stdout),
    new OpenFile(stderr),
    new PreopenDirectory(".", treeOf(files, onOpened)),
    listings,
    fixed,
  ];
  const argv = [program, ...args];
  const host = new WASI(argv, [], fds, { debug: false });
  mendImports(host, argv);
  if (SUSPENDS) waitForBytes(host);
  const instance = new WebAssembly.Instance(programs.get(program), {
    wasi_snapshot_preview1: host.wasiImport,
  });
  const status = await start(host, instance);
  return {
    stdout: writtenBytes(stdout),
    stderr: writtenBytes(stderr),
    status,
    listings: filesOf(listings.dir, ""),
    fixed: filesOf(fixed.dir, ""),
  };
}

// Tells the page how far a long task has come, a quarter of a second into
// it and every quarter after: each word the page changes costs its main
// thread the time of drawing it again, which is the time the page's reads
// of the chosen files wait for (told every tenth of a second, a scan of
// 2,000 images took 4% longer).
const REPORT_EVERY = 250; // milliseconds
function reporter(id) {
  let count = 0;
  let told = performance.now();
  return () => {
    count += 1;
    const now = performance.now();
    if (now - told >= REPORT_EVERY) {
      told = now;
      postMessage({ type: "progress", id, count });
    }
  };
}

// One run at a time, in the order asked; the files' bytes come meanwhile.
let running = Promise.resolve();

onmessage = ({ data }) => {
  if (data.type === "programs") {
    for (const [name, bytes] of Object.entries(data.programs))
      programs.set(name, new WebAssembly.Module(bytes));
  } else if (data.type === "clear") {
    chosen = new Map();
    postMessage({ type: "done", id: data.id });
  } else if (data.type === "names") {
    // The files whose bytes come later, and those the scan never reads, with
    // their sizes; and whether a program may start before the bytes come.
    letGo = 0;
    for (const path of data.paths) chosen.set(path, waitFor({ path }));
    for (const [path, file] of data.files) chosen.set(path, file);
    postMessage({ type: "done", id: data.id, suspends: SUSPENDS });
  } else if (data.type === "files") {
    for (const [path, file] of data.files) {
      const held = chosen.get(path);
      if (!held?.waiting) {
        // (Asked for twice, it came twice: the bytes held stay.)
        if (held === undefined) chosen.set(path, file);
        continue;
      }
      Object.assign(held, file, { waiting: false, path });
      held.resolve();
    }
    // (Files handed over while a scan runs are told, not asked.)
    if (data.id !== undefined) postMessage({ type: "done", id: data.id });
  } else if (data.type === "run") {
    running = running.then(() => answer(data));
  }
};

// Runs what `data` asks and answers it, its outputs' buffers moved to the
// page, once each.
async function answer(data) {
  // Progress: how many of the chosen files the program has opened.
  const started = performance.now();
  let result;
  try {
    result = await run(data.program, data.args, chosen, reporter(data.id));
  } catch (error) {
    result = { failed: String(error) };
  }
  result.milliseconds = performance.now() - started;
  const transfer = new Set(
    [result.stdout, result.stderr, ...(result.listings ?? []).map(([, bytes]) => bytes), ...(result.fixed ?? []).map(([, bytes]) => bytes)]
      .filter(Boolean)
      .map((bytes) => bytes.buffer),
  );
  postMessage({ type: "done", id: data.id, ...result }, [...transfer]);
}
