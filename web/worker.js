// The page's worker: runs tolvane and tolvane-scan, built for WebAssembly
// (WASI), on the files the user chose, so that the page stays responsive
// through a long scan. The WASI calls are browser_wasi_shim's, with the
// page's layer over it (shim-layer.js), both of which the page's build puts
// before this script; the page hands this worker the programs and the files.
"use strict";

const programs = new Map(); // name -> WebAssembly.Module
let chosen = new Map(); // path -> { size, first: its first bytes, blob: its File or null }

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
    folder.set(parts[parts.length - 1], new ChosenFile(file, opened));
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
function run(program, args, files, onOpened) {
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
  const instance = new WebAssembly.Instance(programs.get(program), {
    wasi_snapshot_preview1: host.wasiImport,
  });
  const status = host.start(instance);
  return {
    stdout: writtenBytes(stdout),
    stderr: writtenBytes(stderr),
    status,
    listings: filesOf(listings.dir, ""),
    fixed: filesOf(fixed.dir, ""),
  };
}

// Tells the page how far a long task has come, at most every tenth of a
// second.
function reporter(id) {
  let count = 0;
  let told = 0;
  return () => {
    count += 1;
    const now = performance.now();
    if (now - told >= 100) {
      told = now;
      postMessage({ type: "progress", id, count });
    }
  };
}

onmessage = ({ data }) => {
  if (data.type === "programs") {
    for (const [name, bytes] of Object.entries(data.programs))
      programs.set(name, new WebAssembly.Module(bytes));
  } else if (data.type === "clear") {
    chosen = new Map();
    postMessage({ type: "done", id: data.id });
  } else if (data.type === "files") {
    for (const [path, file] of data.files) chosen.set(path, file);
    postMessage({ type: "done", id: data.id });
  } else if (data.type === "run") {
    // Progress: how many of the chosen files the program has opened.
    const started = performance.now();
    let result;
    try {
      result = run(data.program, data.args, chosen, reporter(data.id));
    } catch (error) {
      result = { failed: String(error) };
    }
    result.milliseconds = performance.now() - started;
    // Each output's buffer moves to the page, once.
    const transfer = new Set(
      [result.stdout, result.stderr, ...(result.listings ?? []).map(([, bytes]) => bytes), ...(result.fixed ?? []).map(([, bytes]) => bytes)]
        .filter(Boolean)
        .map((bytes) => bytes.buffer),
    );
    postMessage({ type: "done", id: data.id, ...result }, [...transfer]);
  }
};
