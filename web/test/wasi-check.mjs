// The quick check of the WebAssembly programs: tolvane.wasm and
// tolvane-scan.wasm run under Node's own WASI beside the native tolvane and
// tolvane-scan on every image under a folder, standard output, standard
// error, the exit status and the files written compared byte for byte.
// Usage: node web/test/wasi-check.mjs NATIVE_FOLDER WASM_FOLDER IMAGES_FOLDER
//   Runs in IMAGES_FOLDER's parent, which it writes its output folders in.
import { spawnSync } from "node:child_process";
import { closeSync, openSync, readFileSync, rmSync, renameSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { WASI } from "node:wasi";
import { filesUnder } from "./files.mjs";

const [nativeFolder, wasmFolder, imagesFolder] = process.argv.slice(2).map((path) => resolve(path));
if (!imagesFolder) {
  console.error("usage: node wasi-check.mjs NATIVE_FOLDER WASM_FOLDER IMAGES_FOLDER");
  process.exit(2);
}
process.chdir(dirname(imagesFolder));
const images = basename(imagesFolder);
const modules = {};
for (const program of ["tolvane", "tolvane-scan"])
  modules[program] = new WebAssembly.Module(readFileSync(join(wasmFolder, `${program}.wasm`)));

// Standard output and error go to files, as a shell sends them.
const scratch = join(tmpdir(), `tolvane-wasi-check-${process.pid}`);
function captured(run) {
  const [out, err] = [`${scratch}.out`, `${scratch}.err`];
  const [stdout, stderr] = [openSync(out, "w"), openSync(err, "w")];
  let status;
  try {
    status = run(stdout, stderr);
  } finally {
    // A WASI program that closes its standard output closes the file too.
    for (const descriptor of [stdout, stderr]) {
      try {
        closeSync(descriptor);
      } catch {}
    }
  }
  const result = { status, stdout: readFileSync(out), stderr: readFileSync(err) };
  rmSync(out);
  rmSync(err);
  return result;
}
function native(program, args) {
  return captured((stdout, stderr) => {
    const run = spawnSync(join(nativeFolder, program), args, { stdio: ["ignore", stdout, stderr] });
    return run.status ?? `signal ${run.signal}`;
  });
}
// The WASI host gives the program this folder as ".". A program with no
// path of its own to find names itself by its first argument: the native
// program's path, so that the diagnostics' prefixes compare too.
function wasm(program, args) {
  return captured((stdout, stderr) => {
    const wasi = new WASI({
      version: "preview1",
      args: [join(nativeFolder, program), ...args],
      env: {},
      preopens: { ".": "." },
      stdout,
      stderr,
      returnOnExit: true,
    });
    const status = wasi.start(new WebAssembly.Instance(modules[program], wasi.getImportObject()));
    // Node 20 destroys a finished WASI instance in whatever collection comes
    // next, and aborts when that one starts inside a later instance's read
    // (uvwasi_fd_pread, as a large read reports its memory): each is
    // collected here, at once, instead (node --expose-gc).
    globalThis.gc?.();
    return status;
  });
}

let failures = 0;
let checks = 0;
function compare(what, expected, actual) {
  checks += 1;
  for (const part of ["status", "stdout", "stderr"]) {
    const same = part === "status" ? expected.status === actual.status : expected[part].equals(actual[part]);
    if (!same) {
      failures += 1;
      console.log(`${what}: ${part} differs\n  native: ${JSON.stringify(String(expected[part]))}\n  wasm:   ${JSON.stringify(String(actual[part]))}`);
    }
  }
}
function compareTrees(what, expected, actual) {
  const [left, right] = [filesUnder(expected), filesUnder(actual)];
  if (JSON.stringify(left) !== JSON.stringify(right)) {
    failures += 1;
    console.log(`${what}: files written differ:\n  native: ${left}\n  wasm:   ${right}`);
    return;
  }
  for (const path of left) {
    if (!readFileSync(join(expected, path)).equals(readFileSync(join(actual, path)))) {
      failures += 1;
      console.log(`${what}: ${path} differs`);
    }
  }
}

for (const image of filesUnder(images).map((path) => join(images, path))) compare(`tolvane ${image}`, native("tolvane", [image]), wasm("tolvane", [image]));
compare("tolvane with no image", native("tolvane", []), wasm("tolvane", []));
for (const options of [[], ["-v"], ["-v", "-H"], ["--version"], ["--help"], ["-x"]])
  compare(`tolvane-scan ${options.join(" ")}`, native("tolvane-scan", [...options, images]), wasm("tolvane-scan", [...options, images]));
// The files the scan writes: listings and fixed copies, each run's moved aside.
const written = ["-v", "-H", "-o", "written/listings", "--fixed", "written/fixed", images];
rmSync("written", { recursive: true, force: true });
const expected = native("tolvane-scan", written);
renameSync("written", "written-native");
compare(`tolvane-scan ${written.join(" ")}`, expected, wasm("tolvane-scan", written));
compareTrees("the files written", "written-native", "written");
rmSync("written", { recursive: true, force: true });
rmSync("written-native", { recursive: true, force: true });

console.log(`${checks} runs compared, ${failures} differences`);
process.exit(failures === 0 ? 0 : 1);
