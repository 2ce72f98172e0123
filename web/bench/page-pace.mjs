// The page's pace: the time from the choice of a folder to the cards, in
// Debian's chromium, headless, against the browser's own floor for reading
// the same files and against the native tolvane-scan with the same options
// on the same files, for each folder named. The page's time is its own
// (from its input's change to its verdicts painted), in fresh pages; the
// floor's is a page of nothing but the same input reading every chosen File
// whole, 32 reads in flight (what no page that reads the files can go below
// in this browser), in fresh pages taking turns with the page's, so that a
// drift in the machine's load hits both alike; the native one the median of
// five runs, each writing its outputs afresh. Each line: the folder's name,
// the three times (medians) and the ratios (the page's to the floor's, the
// median of the rounds' own); a ratio above its guard fails the run.
// Usage: node web/bench/page-pace.mjs PAGE NATIVE_SCAN GUARD OPTIONS FOLDER [GUARD OPTIONS FOLDER]...
//   GUARD: floor:RATIO or native:RATIO, what the page's time is held to.
//   OPTIONS: the page's options ticked, by their ids, joined by commas ("-"
//   for none): headered, fixed. WEB_NPM: where web/package-lock.json was
//   installed whole (tools/build-web.sh --tests: BUILD/npm-test); CHROMIUM:
//   the browser (default /usr/bin/chromium); PACE_ROUNDS: the rounds of the
//   page and the floor (default 5).
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const { chromium } = createRequire(join(resolve(process.env.WEB_NPM || "build-web/npm-test"), "x.js"))("playwright-core");
const [page, scan, ...cases] = process.argv.slice(2);
if (!scan || cases.length === 0 || cases.length % 3 !== 0) {
  console.error("usage: node page-pace.mjs PAGE NATIVE_SCAN GUARD OPTIONS FOLDER [GUARD OPTIONS FOLDER]...");
  process.exit(2);
}
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const scratch = mkdtempSync(join(tmpdir(), "tolvane-pace-"));
// The browser's floor for the same choice: a page of nothing but the same
// input, reading every chosen File whole, 32 reads in flight, from the
// input's change to the last file read; what no page that reads the files
// can go below in this browser.
const floorPage = join(scratch, "floor.html");
writeFileSync(
  floorPage,
  `<!DOCTYPE html><meta charset="utf-8"><title>floor</title>
<input type="file" id="pick-folder" webkitdirectory multiple>
<script>
document.getElementById("pick-folder").addEventListener("change", async (event) => {
  const started = performance.now();
  const files = [...event.target.files];
  let next = 0;
  const reader = async () => {
    while (next < files.length) await files[next++].arrayBuffer();
  };
  await Promise.all(Array.from({ length: 32 }, reader));
  document.body.dataset.milliseconds = Math.round(performance.now() - started);
});
</script>`,
);
async function floorTime(folder) {
  const tab = await browser.newPage();
  await tab.goto(pathToFileURL(floorPage).href);
  await tab.setInputFiles("#pick-folder", folder);
  await tab.waitForFunction(() => document.body.dataset.milliseconds, null, { timeout: 600000 });
  const time = Number(await tab.evaluate(() => document.body.dataset.milliseconds));
  await tab.close();
  return time;
}
async function pageTime(folder, options) {
  const tab = await browser.newPage();
  await tab.goto(pathToFileURL(resolve(page)).href);
  await tab.waitForSelector("body[data-ready]", { state: "attached" });
  for (const option of options) await tab.check(`#${option}`);
  await tab.setInputFiles("#pick-folder", folder);
  await tab.waitForFunction(() => document.body.dataset.scans, null, { timeout: 600000 });
  const time = Number(await tab.getAttribute("#scan-section", "data-milliseconds"));
  const status = await tab.textContent("#scan-status");
  await tab.close();
  return { time, status };
}
function nativeTime(folder, options) {
  const args = ["--json"];
  if (options.includes("headered")) args.push("-H");
  args.push("-o", join(scratch, "listings"));
  if (options.includes("fixed")) args.push("--fixed", join(scratch, "fixed"));
  args.push("--", basename(folder));
  const times = [];
  for (let run = 0; run < 5; run++) {
    rmSync(join(scratch, "listings"), { recursive: true, force: true });
    rmSync(join(scratch, "fixed"), { recursive: true, force: true });
    const begun = process.hrtime.bigint();
    const ran = spawnSync(scan, args, { cwd: dirname(folder), maxBuffer: 1 << 30 });
    times.push(Number(process.hrtime.bigint() - begun) / 1e6);
    if (ran.status === 2) throw new Error(`tolvane-scan ${args.join(" ")}: ${ran.stderr}`);
  }
  return median(times);
}
const rounds = Number(process.env.PACE_ROUNDS || 5);
let over = 0;
for (let i = 0; i < cases.length; i += 3) {
  const [against, bound] = cases[i].split(":");
  const guard = Number(bound);
  if (!["floor", "native"].includes(against) || !(guard > 0)) throw new Error(`a guard is floor:RATIO or native:RATIO, not ${cases[i]}`);
  const options = cases[i + 1] === "-" ? [] : cases[i + 1].split(",");
  const folder = resolve(cases[i + 2]);
  const pages = [];
  const floors = [];
  const ratios = [];
  let status = "";
  for (let round = 0; round < rounds; round++) {
    // Which goes first alternates.
    let ran;
    let floor;
    if (round % 2 === 0) {
      ran = await pageTime(folder, options);
      floor = await floorTime(folder);
    } else {
      floor = await floorTime(folder);
      ran = await pageTime(folder, options);
    }
    status = ran.status;
    pages.push(ran.time);
    floors.push(floor);
    ratios.push(ran.time / floor);
  }
  const native = nativeTime(folder, options);
  const pageMedian = median(pages);
  const ofFloor = median(ratios);
  const ofNative = pageMedian / native;
  const ok = (against === "floor" ? ofFloor : ofNative) <= guard;
  if (!ok) over += 1;
  const verdict = ` (guard ${guard}) ${ok ? "ok" : "OVER"}`;
  console.log(
    `${basename(folder)}${options.length ? ` (${options.join(", ")})` : ""}: the page ${pageMedian} ms, ` +
      `the browser's floor ${median(floors)} ms, native tolvane-scan ${native.toFixed(1)} ms: ` +
      `${ofFloor.toFixed(2)} times the floor's${against === "floor" ? verdict : ""}, ` +
      `${ofNative.toFixed(1)} times native's${against === "native" ? verdict : ""}; ${status}`,
  );
}
rmSync(scratch, { recursive: true, force: true });
await browser.close();
process.exit(over === 0 ? 0 : 1);
