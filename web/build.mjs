// Makes the web page: one HTML file that holds its style, its script, the
// worker, the WASI shim's modules and both programs (base64), so that it
// opens from disk by a double-click as well as from any host. Its
// Content-Security-Policy lets run only the page's own script (by its hash),
// its worker (a blob: URL the script makes, holding the shim) and
// WebAssembly; it allows no connection at all. The same inputs make the same bytes.
// Usage: node web/build.mjs OUTPUT.html VERSION PROGRAMS_FOLDER SHIM_FOLDER
//   PROGRAMS_FOLDER holds tolvane.wasm and tolvane-scan.wasm; SHIM_FOLDER
//   is @bjorn3/browser_wasi_shim's dist folder.
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const [output, version, programs, shim] = process.argv.slice(2);
if (!shim) {
  console.error("usage: node web/build.mjs OUTPUT.html VERSION PROGRAMS_FOLDER SHIM_FOLDER");
  process.exit(1);
}
const here = dirname(fileURLToPath(import.meta.url));
const read = (path) => readFileSync(path, "utf8");

// The shim's ES modules as one classic script: a browser starts no module
// worker from a page opened from disk (file://), so each module becomes a
// function that returns its exports, its imports the others' results. Only
// the statement forms that the shim's own build writes are read; any other
// import or export stops this build rather than being left in.
function classicScript(folder) {
  const names = readdirSync(folder).filter((name) => name.endsWith(".js")).sort();
  const bindings = (list) =>
    list.split(",").map((item) => {
      const [name, as = name] = item.trim().split(/\s+as\s+/);
      return [name, as];
    });
  const load = (file) => `load(${JSON.stringify(file)})`;
  const definitions = names.map((file) => {
    const exported = [];
    let code = read(join(folder, file))
      .replace(/^\/\/# sourceMappingURL=.*$/m, "")
      .replace(/(?<=^|[;}])import\*as (\w+) from"\.\/([\w.]+)";/g, (_, name, from) =>
        `const ${name}=${load(from)};`)
      .replace(/(?<=^|[;}])import(?: (\w+),)?\{([^}]*)\}from"\.\/([\w.]+)";/g,
        (_, first, list, from) => {
          const named = bindings(list).map(([name, as]) => `${name}:${as}`);
          if (first) named.unshift(`default:${first}`);
          return `const{${named.join(",")}}=${load(from)};`;
        })
      .replace(/(?<=^|[;}])export\*as (\w+) from"\.\/([\w.]+)";?/g, (_, name, from) => {
        exported.push(`${name}:${load(from)}`);
        return "";
      })
      .replace(/(?<=^|[;}])export\{([^}]*)\}(?:from"\.\/([\w.]+)")?;?/g, (_, list, from) => {
        for (const [name, as] of bindings(list))
          exported.push(`${JSON.stringify(as)}:${from ? `${load(from)}.${name}` : name}`);
        return "";
      })
      .replace(/(?<=^|[;}])export (class|const|let|function) (\w+)/g, (_, kind, name) => {
        exported.push(`${name}:${name}`);
        return `${kind} ${name}`;
      });
    const left = code.match(/(?<=^|[;}])\s*(import|export)\b.{0,40}/m);
    if (left) throw new Error(`${file}: a statement this build cannot read: ${left[0]}`);
    return `definitions[${JSON.stringify(file)}]=()=>{${code}\nreturn{${exported.join(",")}};};`;
  });
  return [
    "const browserWasiShim=(()=>{\"use strict\";",
    "const definitions={};const loaded={};",
    "const load=(file)=>(loaded[file]??=definitions[file]());",
    ...definitions,
    'return load("index.js");})();',
    "",
  ].join("\n");
}

const payload = {
  worker: classicScript(shim) + read(join(here, "worker.js")),
  programs: {
    tolvane: readFileSync(join(programs, "tolvane.wasm")).toString("base64"),
    "tolvane-scan": readFileSync(join(programs, "tolvane-scan.wasm")).toString("base64"),
  },
};
// In a script element, "<" may start "</script>": written as its escape.
const json = JSON.stringify(payload).replace(/</g, "\\u003c");
const style = read(join(here, "page.css"));
const script = read(join(here, "page.js"));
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
