// The web page in a real browser: Debian's chromium, headless, driven by
// playwright-core, the page opened from disk (file://). Every image under
// IMAGES_FOLDER is chosen as a folder, and what the page shows (the scan's
// lines, its diagnostics and status, each image's listing) is compared with
// the native programs' output on the same files; the listings it offers for
// download with those native tolvane-scan -o writes. Then: names and bytes
// that look like markup stay text, no request leaves the page after it has
// loaded, a screenshot of the demo's listing, and the time of a scan of a
// folder of copies of one typical image against the native scan's.
// Usage: node web/test/page-test.mjs PAGE NATIVE_FOLDER IMAGES_FOLDER TYPICAL_IMAGE OUTPUT_FOLDER
//   OUTPUT_FOLDER gets the screenshot (web-page.png) and the folder of copies.
//   CHROMIUM names the browser (default /usr/bin/chromium); WEB_NPM the folder
//   where web/package-lock.json was installed (tools/build-web.sh's BUILD/npm).
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { linkSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { filesUnder } from "./files.mjs";

const { chromium } = createRequire(join(resolve(process.env.WEB_NPM || "build-web/npm"), "x.js"))("playwright-core");
const [page, nativeFolder, imagesFolder, typical, output] = process.argv.slice(2).map((p) => resolve(p));
if (!output) {
  console.error("usage: node page-test.mjs PAGE NATIVE_FOLDER IMAGES_FOLDER TYPICAL_IMAGE OUTPUT_FOLDER");
  process.exit(2);
}
const COPIES = 2000;
const GUARD = 10;
let failures = 0;
const fail = (message) => {
  failures += 1;
  console.log(`FAIL ${message}`);
};

// The native programs, run where the page's paths start (the folder above
// the chosen one). They name themselves by their path; the page's programs,
// having none, by their name: the only difference let through.
const decoder = new TextDecoder("utf-8");
function native(program, args, cwd) {
  const path = join(nativeFolder, program);
  const run = spawnSync(path, args, { cwd });
  const named = (bytes) => decoder.decode(bytes).replaceAll(path, program);
  return { status: run.status, stdout: named(run.stdout), stderr: named(run.stderr) };
}
function same(what, expected, actual) {
  for (const part of ["status", "stdout", "stderr"])
    if (expected[part] !== actual[part])
      fail(`${what}: ${part}\n  native: ${JSON.stringify(expected[part])}\n  page:   ${JSON.stringify(actual[part])}`);
}
// The files under a folder, each with its bytes, as the zips hold them.
function filesWithBytes(folder) {
  return filesUnder(folder).map((path) => [path, readFileSync(join(folder, path))]);
}
// The files in a zip of stored entries, as the page writes them.
function unzip(bytes) {
  const files = [];
  for (let at = 0; bytes.readUInt32LE(at) === 0x04034b50; ) {
    const size = bytes.readUInt32LE(at + 18);
    const nameLength = bytes.readUInt16LE(at + 26);
    const name = bytes.subarray(at + 30, at + 30 + nameLength).toString("utf8");
    const start = at + 30 + nameLength + bytes.readUInt16LE(at + 28);
    files.push([name, bytes.subarray(start, start + size)]);
    at = start + size;
  }
  return files;
}
// The command a page shows, read by a POSIX shell, is the program and the
// words it ran: names that a shell would split or read are quoted.
async function commandRunsAsShown(selector, program) {
  const shownText = await tab.textContent(selector);
  const ran = [program, ...JSON.parse(await tab.getAttribute(selector, "data-args"))];
  const read = spawnSync("sh", ["-c", 'eval "set -- $0"; for word; do printf "%s\\0" "$word"; done', shownText]);
  const words = read.stdout.toString("utf8").split("\0").slice(0, -1);
  if (read.status !== 0 || JSON.stringify(words) !== JSON.stringify(ran))
    fail(`the command shown is not what ran: ${JSON.stringify(shownText)} reads as ${JSON.stringify(words)}, ran ${JSON.stringify(ran)}`);
}
const sorted = (files) => files.map(([name, data]) => `${name} ${data.toString("base64")}`).sort();

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  // A closed network: nothing of Chromium's own may try to reach out.
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});
const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 900, height: 900 } });
const tab = await context.newPage();
const url = pathToFileURL(page).href;
let loaded = false;
tab.on("request", (request) => {
  // The page's worker is a blob: the page makes from its own text.
  if (loaded && !request.url().startsWith("blob:")) fail(`a request after load: ${request.url()}`);
});
tab.on("console", (message) => {
  if (/Content Security Policy|Refused/.test(message.text())) fail(`the browser refused: ${message.text()}`);
});
tab.on("pageerror", (error) => fail(`the page threw: ${error.message}`));
tab.on("dialog", (dialog) => {
  fail(`a dialog opened: ${dialog.message()}`);
  dialog.dismiss();
});
// Opens the page afresh; any request after that is one too many.
async function open() {
  loaded = false;
  await tab.goto(url);
  loaded = true;
  await tab.waitForSelector("body[data-ready]", { state: "attached" });
}
await open();

const counter = async (name) => Number((await tab.getAttribute("body", `data-${name}`)) ?? 0);
async function waitFor(name, before) {
  await tab.waitForFunction(([key, count]) => Number(document.body.dataset[key] ?? 0) > count, [name, before], { timeout: 120000 });
}
const shown = async (prefix) => ({
  status: Number(await tab.getAttribute(`#${prefix}-status`, "data-status")),
  stdout: await tab.textContent(`#${prefix}-output`),
  stderr: await tab.textContent(`#${prefix}-errors`),
});

// Every shape, chosen as a folder: the scan with each set of options, and
// the listings it writes, as native tolvane-scan says and writes them.
const above = dirname(imagesFolder);
const chosen = basename(imagesFolder);
const scratch = mkdtempSync(join(tmpdir(), "tolvane-page-"));
let scans = await counter("scans");
await tab.setInputFiles("#pick-folder", imagesFolder);
await waitFor("scans", scans);
for (const options of [[], ["verbose"], ["headered", "fixed"]]) {
  for (const option of options) {
    scans = await counter("scans");
    await tab.click(`#${option}`);
    await waitFor("scans", scans);
  }
  const checked = async (id) => tab.isChecked(`#${id}`);
  const args = [];
  if (await checked("verbose")) args.push("-v");
  if (await checked("headered")) args.push("-H");
  const listings = join(scratch, `listings-${args.join("")}`);
  args.push("-o", listings);
  const fixed = join(scratch, "fixed");
  if (await checked("fixed")) args.push("--fixed", fixed);
  const expected = native("tolvane-scan", [...args, "--", chosen], above);
  for (const part of ["stdout", "stderr"])
    expected[part] = expected[part].replaceAll(listings, "/listings").replaceAll(fixed, "/fixed");
  same(`tolvane-scan ${args.join(" ")}`, expected, await shown("scan"));
  await commandRunsAsShown("#scan-command", "tolvane-scan");
  const download = tab.waitForEvent("download");
  await tab.click("#download-listings");
  const zipPath = await (await download).path();
  const zip = readFileSync(zipPath);
  if (sorted(unzip(zip)).join("\n") !== sorted(filesWithBytes(listings)).join("\n"))
    fail(`the listings' zip is not what tolvane-scan ${args.join(" ")} writes`);
  // Debian's unzip, in a UTF-8 locale, extracts every name as it was
  // (Japanese ones too) with the bytes the scan wrote; but for a control
  // character, which unzip leaves out of the names it makes, by design.
  const asUnzipNames = (files) =>
    files.map(([name, data]) => [name.replace(/[\u0000-\u001f\u007f]/g, ""), data]);
  const extracted = mkdtempSync(join(scratch, "unzipped-"));
  const unzipped = spawnSync("unzip", ["-q", zipPath, "-d", extracted], {
    env: { ...process.env, LC_ALL: "C.UTF-8" },
  });
  if (unzipped.status !== 0) fail(`unzip failed on the listings' zip: ${unzipped.stderr}`);
  let got = [];
  try {
    got = sorted(filesWithBytes(extracted));
  } catch (error) {
    // A name unzip made of other bytes than the zip's UTF-8 reads back as none.
    fail(`unzip extracted the listings' zip under names of its own making: ${error.message}`);
  }
  const wanted = sorted(asUnzipNames(filesWithBytes(listings)));
  if (got.join("\n") !== wanted.join("\n")) {
    const only = (a, b) => a.filter((entry) => !b.includes(entry)).map((entry) => entry.slice(0, 80));
    fail(
      `unzip does not extract the listings' zip as tolvane-scan wrote them: ${JSON.stringify(only(got, wanted))} extracted, ${JSON.stringify(only(wanted, got))} written`,
    );
  }
  if (await checked("fixed")) {
    const copies = tab.waitForEvent("download");
    await tab.click("#download-fixed");
    if (sorted(unzip(readFileSync(await (await copies).path()))).join("\n") !== sorted(filesWithBytes(fixed)).join("\n"))
      fail("the fixed copies' zip is not what tolvane-scan --fixed writes");
  }
}

// Each image's listing, as native tolvane lists it.
const buttons = await tab.$$("#images button");
const imagePaths = filesUnder(imagesFolder)
  .map((name) => `${chosen}/${name}`)
  .filter((path) => /\.fds$/i.test(path));
if (buttons.length !== imagePaths.length) fail(`${buttons.length} images offered, ${imagePaths.length} chosen`);
for (const button of buttons) {
  const path = await button.textContent();
  const listings = await counter("listings");
  await button.click();
  await waitFor("listings", listings);
  same(`tolvane ${path}`, native("tolvane", [path], above), await shown("listing"));
  await commandRunsAsShown("#listing-command", "tolvane");
}

// What the files held is text, never markup: the page's two scripts, no
// other element made of a name or a listing.
const markup = await tab.evaluate(() => ({
  scripts: document.scripts.length,
  images: document.images.length,
  inText: [...document.querySelectorAll("pre, #images li button, code")].filter((e) => e.children.length > 0).length,
  named: document.body.textContent.includes("<script>alert(1)<.fds"),
}));
if (markup.scripts !== 2 || markup.images !== 0 || markup.inText !== 0 || !markup.named)
  fail(`names became markup: ${JSON.stringify(markup)}`);

// The demo, chosen alone as a phone's user would: its listing at once.
await open();
await tab.setInputFiles("#pick-files", join(imagesFolder, "demo.fds"));
await waitFor("listings", 0);
same("the demo alone", native("tolvane", ["demo.fds"], imagesFolder), await shown("listing"));
mkdirSync(output, { recursive: true });
await tab.screenshot({ path: join(output, "web-page.png"), fullPage: true });

// Speed: a folder of copies of one typical image, scanned in the page (the
// programs' run in its worker, the figure guarded) and natively; with the
// time from the choice to the lines shown, most of it the browser handing
// the page the files' bytes.
const copies = join(output, "copies");
rmSync(copies, { recursive: true, force: true });
mkdirSync(copies);
for (let i = 0; i < COPIES; i++) linkSync(typical, join(copies, `game-${String(i).padStart(4, "0")}.fds`));
await open();
await tab.click("#verbose");
const started = Date.now();
await tab.setInputFiles("#pick-folder", copies);
await waitFor("scans", 0);
const pageTotal = Date.now() - started;
const pageScan = Number(await tab.getAttribute("#scan-section", "data-milliseconds"));
const lines = (await tab.textContent("#scan-output")).split("\n").filter((line) => line.endsWith(": OK")).length;
if (lines !== COPIES) fail(`the page found ${lines} sound images of ${COPIES}`);
const times = [];
for (let run = 0; run < 5; run++) {
  const begun = process.hrtime.bigint();
  native("tolvane-scan", ["-v", "copies"], output);
  times.push(Number(process.hrtime.bigint() - begun) / 1e6);
}
const nativeTime = times.sort((a, b) => a - b)[2];
const ratio = pageScan / nativeTime;
console.log(
  `${COPIES} typical images: the page's scan ${pageScan} ms, native tolvane-scan ${nativeTime.toFixed(1)} ms ` +
    `(median of 5): ${ratio.toFixed(1)} times (guard ${GUARD}); from the choice to the lines ${pageTotal} ms`,
);
if (ratio > GUARD) fail(`the page's scan took ${ratio.toFixed(1)} times the native scan's time`);
rmSync(copies, { recursive: true, force: true });
rmSync(scratch, { recursive: true, force: true });

await browser.close();
console.log(failures === 0 ? "the page: every check passed" : `the page: ${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
