// Makes the web page: one HTML file that holds its style, its script, the
// worker, the WASI shim's modules and both programs (base64), so that it
// opens from disk by a double-click as well as from any host. Its
// Content-Security-Policy lets run only the page's own script (by its hash),
// its worker (a blob: URL the script makes, holding the shim) and
// WebAssembly; it allows no connection at all. The same inputs make the same bytes.
// Usage: node web/build.mjs OUTPUT.html VERSION PROGRAMS_FOLDER NODE_MODULES NOTICES
//   PROGRAMS_FOLDER holds tolvane.wasm and tolvane-scan.wasm; NODE_MODULES
//   is where web/package-lock.json was installed (the shim and esbuild);
//   NOTICES the notices of the libraries built into tolvane-scan
//   (tools/third-party-notices.sh), which the page shows.
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const [output, version, programs, modules, notices] = process.argv.slice(2);
if (!notices) {
  console.error("usage: node web/build.mjs OUTPUT.html VERSION PROGRAMS_FOLDER NODE_MODULES NOTICES");
  process.exit(1);
}
const here = dirname(fileURLToPath(import.meta.url));
const read = (path) => readFileSync(path, "utf8");

// The shim's ES modules as one classic script, by esbuild: a browser starts
// no module worker from a page opened from disk (file://). The shim's exports
// become the global browserWasiShim, which the page's layer over it and the
// worker read.
function classicScript(modules) {
  const esbuild = createRequire(join(modules, "x.js"))("esbuild");
  const bundled = esbuild.buildSync({
    entryPoints: [join(modules, "@bjorn3/browser_wasi_shim/dist/index.js")],
    bundle: true,
    format: "iife",
    globalName: "browserWasiShim",
    legalComments: "none",
    charset: "utf8",
    write: false,
    logLevel: "error",
  });
  return bundled.outputFiles[0].text;
}

const payload = {
  worker: [classicScript(modules), read(join(here, "shim-layer.js")), read(join(here, "worker.js"))].join("\n"),
  programs: {
    tolvane: readFileSync(join(programs, "tolvane.wasm")).toString("base64"),
    "tolvane-scan": readFileSync(join(programs, "tolvane-scan.wasm")).toString("base64"),
  },
  notices: read(notices),
};
// In a script element, "<" may start "</script>": written as its escape.
const json = JSON.stringify(payload).replace(/</g, "\\u003c");
const style = read(join(here, "page.css"));
// The cases' words, as a card says them, from the scan's table of cases:
// its rows are "word | counted | described".
const caseWords = {};
for (const row of read(join(here, "..", "src", "scan", "cases.table")).split("\n")) {
  if (row === "" || row.startsWith("#")) continue;
  const [word, , described] = row.split(" | ");
  caseWords[word] = described;
}
// The page's modules (page.js and page/), bundled into one classic script,
// the cases' words put in where cards.js names them.
const script = createRequire(join(modules, "x.js"))("esbuild").buildSync({
  entryPoints: [join(here, "page.js")],
  bundle: true,
  format: "iife",
  legalComments: "none",
  charset: "utf8",
  define: { CASE_WORDS_TABLE: JSON.stringify(caseWords) },
  write: false,
  logLevel: "error",
}).outputFiles[0].text;
const hash = (text) => `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;
const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  "worker-src blob:",
  `style-src ${hash(style)}`,
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");
// Each placeholder replaced once, by a function, so that no "$" in what is
// put in is read as a pattern.
const page = read(join(here, "page.html"))
  .replace("{{CSP}}", () => policy)
  .replaceAll("{{VERSION}}", () => version)
  .replace("{{STYLE}}", () => style)
  .replace("{{PAYLOAD}}", () => json)
  .replace("{{SCRIPT}}", () => script);
writeFileSync(output, page);
