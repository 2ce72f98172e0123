// The web page in a real browser: Debian's chromium, headless, driven by
// playwright-core, the page opened from disk (file://), at a phone's width
// (390 by 844) and at a desktop's. Every image under IMAGES_FOLDER is chosen
// as a folder, and what the page shows is compared with the native programs'
// output on the same files: each image's card with native tolvane-scan
// --json's verdict, each card's listing with native tolvane's (past a
// header, tolvane's on the image without it), the scan's lines with its
// lines, the zips with what native tolvane-scan -o and --fixed write (and
// with what Debian's unzip extracts of them). Every text of the scan stays
// inside the screen's width; axe-core finds no fault of accessibility; two
// folders and a file chosen one after another are scanned together; names
// and bytes that look like markup stay text; a collection larger than the
// page holds at once is held a few hundred files at a time; no request
// leaves the page after it has loaded; a screenshot at a phone's width for
// the README.
// Usage: node web/test/page-test.mjs PAGE NATIVE_FOLDER IMAGES_FOLDER OUTPUT_FOLDER
//   OUTPUT_FOLDER gets the screenshot (web-page.png). CHROMIUM names the
//   browser (default /usr/bin/chromium); WEB_NPM the folder where
//   web/package-lock.json was installed whole (tools/build-web.sh --tests: BUILD/npm-test).
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { copyFileSync, cpSync, existsSync, linkSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { filesUnder } from "./files.mjs";

const modules = createRequire(join(resolve(process.env.WEB_NPM || "build-web/npm-test"), "x.js"));
const { chromium } = modules("playwright-core");
const axeSource = readFileSync(modules.resolve("axe-core/axe.min.js"), "utf8");
const [page, nativeFolder, imagesFolder, output] = process.argv.slice(2).map((p) => resolve(p));
if (!output) {
  console.error("usage: node page-test.mjs PAGE NATIVE_FOLDER IMAGES_FOLDER OUTPUT_FOLDER");
  process.exit(2);
}
const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 900 };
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
const context = await browser.newContext({ acceptDownloads: true, viewport: PHONE });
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
// Does `act`, then waits for the page to count one more `name`.
async function counted(name, act) {
  const before = await counter(name);
  await act();
  await waitFor(name, before);
}
const shown = async (prefix) => ({
  status: Number(await tab.getAttribute(`#${prefix}-status`, "data-status")),
  stdout: await tab.textContent(`#${prefix}-output`),
  stderr: await tab.textContent(`#${prefix}-errors`),
});
const said = (value) => value.text ?? Buffer.from(value.bytes, "base64").toString("utf8");
const jsonLines = (stdout) => stdout.split("\n").filter(Boolean).map((line) => JSON.parse(line));

// Every card, sound ones opened, as the page shows it.
async function cards() {
  await tab.evaluate(() => {
    const sound = document.getElementById("sound");
    if (!sound.hidden && !sound.open) sound.open = true;
  });
  return tab.$$eval(".card", (all) =>
    all.map((card) => ({
      path: card.dataset.path,
      status: Number(card.dataset.status),
      verdict: card.dataset.verdict,
      text: card.textContent,
    })),
  );
}
// The cards say what native tolvane-scan --json says of each image: its
// status, whether it needs attention, each note and diagnostic, its copy.
function sameVerdicts(what, images, shownCards) {
  const byPath = new Map(shownCards.map((card) => [card.path, card]));
  if (shownCards.length !== images.length) fail(`${what}: ${shownCards.length} cards for ${images.length} images`);
  for (const image of images) {
    const path = said(image.path);
    const card = byPath.get(path);
    if (!card) {
      fail(`${what}: no card for ${JSON.stringify(path)}`);
      continue;
    }
    const verdict = image.attention ? "attention" : image.notes.length + image.diagnostics.length > 0 ? "warning" : "sound";
    if (card.status !== image.status || card.verdict !== verdict)
      fail(`${what}: ${path}: the card says status ${card.status}, ${card.verdict}; the scan ${image.status}, ${verdict}`);
    const sentences = [...image.notes.map((note) => said(note.text)), ...image.diagnostics.map((d) => said(d.text))];
    if (image.copy) sentences.push(said(image.copy.path));
    // A copy that still needs attention: its card says why.
    if (image.copy?.attention)
      sentences.push(...image.copy.diagnostics.map((d) => said(d.text)), ...image.copy.notes.map((note) => said(note.text)));
    for (const sentence of sentences)
      if (!card.text.includes(sentence)) fail(`${what}: ${path}: the card leaves out ${JSON.stringify(sentence)}`);
    // Status 0 lists every side only where there is one to list.
    if (image.status === 0 && image.sides?.length === 0 && card.text.includes("every side"))
      fail(`${what}: ${path}: lists no side, and its card says every side is listed`);
    // Nor every side where the last one is cut short.
    if (image.status === 0 && image.sides?.length > 0 && image.cases.includes("cut") && !card.text.includes("the side cut short is not"))
      fail(`${what}: ${path}: its last side is cut short, and its card does not say that side is not listed`);
  }
}
// Nothing of the scan's is wider than the screen: no element runs past its
// right edge and the page does not scroll sideways, a listing's lines
// included (their type shrinks to the screen's width).
async function insideTheScreen(what) {
  const outside = await tab.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const wide = [];
    if (document.documentElement.scrollWidth > width) wide.push(`the page, ${document.documentElement.scrollWidth} px`);
    for (const element of document.querySelectorAll("main *")) {
      if (element.closest(".visually-hidden, [hidden]") || element.getClientRects().length === 0) continue;
      const box = element.getBoundingClientRect();
      // Past the screen's edge, or scrolled sideways inside its own box.
      if (box.right > width + 0.5 || element.scrollWidth > element.clientWidth + 1)
        wide.push(`${element.tagName.toLowerCase()}#${element.id}.${element.className}: ${element.textContent.slice(0, 40)}`);
    }
    return wide;
  });
  for (const element of outside.slice(0, 5)) fail(`${what}: wider than the screen: ${element}`);
}
// True when a folder of `path` (from `cwd`) is a file: an archive, whose
// entry the path names.
function inArchive(path, cwd) {
  const names = path.split("/");
  for (let end = 1; end < names.length; end += 1)
    if (existsSync(join(cwd, ...names.slice(0, end))) && statSync(join(cwd, ...names.slice(0, end))).isFile()) return true;
  return false;
}
// Each card's listing: native tolvane's on the image, or, where the scan
// listed it past a header, on the image without the header; for an
// archive's entry, which tolvane cannot be run on, the native scan's
// listing of it (in `listings`) and its diagnostics as tolvane prints them.
async function sameListings(what, images, cwd, listings) {
  for (const image of images) {
    const path = said(image.path);
    await counted("listings", () =>
      tab.click(`.card[data-path="${path.replaceAll("\\", "\\\\").replaceAll('"', '\\"')}"] button`),
    );
    let expected;
    if (inArchive(path, cwd)) {
      const written = join(listings, `${path.slice(path.indexOf("/") + 1)}.txt`);
      expected = {
        status: image.status,
        stdout: existsSync(written) ? decoder.decode(readFileSync(written)) : "",
        stderr: image.diagnostics.map((diagnostic) => `tolvane: ${said(diagnostic.text)}\n`).join(""),
      };
      if (!(await tab.isHidden("#listing-command-line"))) fail(`${what}: ${path}: a tolvane command is shown for an archive's entry`);
    } else if (image.listed_from > 0) {
      const bare = join(scratch, "without-header.fds");
      writeFileSync(bare, readFileSync(join(cwd, path)).subarray(image.listed_from));
      expected = native("tolvane", [bare], cwd);
      expected.stdout = expected.stdout.replaceAll(bare, path);
      expected.stderr = expected.stderr.replaceAll(bare, path);
    } else {
      expected = native("tolvane", [path], cwd);
      await commandRunsAsShown("#listing-command", "tolvane");
    }
    same(`${what}: the listing of ${path}`, expected, await shown("listing"));
  }
}

// Every shape, chosen as a folder: the verdicts with each set of options,
// as native tolvane-scan --json gives them, the lines, the zips, every
// card's listing, at a phone's width and at a desktop's.
const above = dirname(imagesFolder);
const chosen = basename(imagesFolder);
const scratch = mkdtempSync(join(tmpdir(), "tolvane-page-"));
await counted("scans", () => tab.setInputFiles("#pick-folder", imagesFolder));
for (const [options, viewport] of [
  [[], PHONE],
  [["verbose"], DESKTOP],
  [["headered", "fixed"], PHONE],
]) {
  await tab.setViewportSize(viewport);
  for (const option of options)
    await counted(option === "verbose" ? "lines" : "scans", async () => {
      // -v changes the lines alone: they are open when it is ticked.
      if (option === "verbose") await tab.evaluate(() => (document.getElementById("lines").open = true));
      await tab.click(`#${option}`);
    });
  // An option changed leaves the keyboard's place on it, the verdict said.
  if (options.length > 0 && (await tab.evaluate(() => document.activeElement?.id)) !== options.at(-1))
    fail(`the keyboard's place moved from ${options.at(-1)} when it was changed`);
  const checked = async (id) => tab.isChecked(`#${id}`);
  const args = [];
  if (await checked("headered")) args.push("-H");
  const listings = join(scratch, `listings-${args.join("")}`);
  args.push("-o", listings);
  const fixed = join(scratch, "fixed");
  rmSync(fixed, { recursive: true, force: true });
  if (await checked("fixed")) args.push("--fixed", fixed);
  const where = (text) => text.replaceAll(listings, "/listings").replaceAll(fixed, "/fixed");
  const what = `tolvane-scan ${args.join(" ")} at ${viewport.width} px`;
  rmSync(listings, { recursive: true, force: true });
  const verdicts = native("tolvane-scan", ["--json", ...args, "--", chosen], above);
  const images = jsonLines(where(verdicts.stdout)).filter((object) => object.type === "image");
  sameVerdicts(what, images, await cards());
  await commandRunsAsShown("#scan-command", "tolvane-scan");
  if (Number(await tab.getAttribute("#scan-status", "data-status")) !== verdicts.status)
    fail(`${what}: the page's status is not the scan's ${verdicts.status}`);
  await insideTheScreen(what);

  // The lines, as the command line prints them.
  if (!(await tab.evaluate(() => document.getElementById("lines").open)))
    await counted("lines", () => tab.click("#lines summary"));
  const lineArgs = [...((await checked("verbose")) ? ["-v"] : []), ...args];
  rmSync(listings, { recursive: true, force: true });
  rmSync(fixed, { recursive: true, force: true });
  const expected = native("tolvane-scan", [...lineArgs, "--", chosen], above);
  expected.stdout = where(expected.stdout);
  expected.stderr = where(expected.stderr);
  same(`tolvane-scan ${lineArgs.join(" ")}: the lines`, expected, await shown("lines"));
  await commandRunsAsShown("#lines-command", "tolvane-scan");
  await insideTheScreen(`${what}, the lines open`);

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
  // Every card's listing, and, with -H, at least one past a header.
  await sameListings(what, images, above, listings);
  if (args.includes("-H") && !images.some((image) => image.listed_from > 0)) fail(`${what}: no image listed past a header`);
  await insideTheScreen(`${what}, a listing shown`);
}

// Accessibility: axe-core on the page as a user leaves it (verdicts, sound
// ones open, the lines, a listing), at a phone's width. axe runs through the
// driver, as the page's own policy lets no other script run.
await tab.setViewportSize(PHONE);
await tab.evaluate(axeSource);
const axe = await tab.evaluate(async () => {
  const results = await globalThis.axe.run(document, { resultTypes: ["violations"] });
  return results.violations.map((v) => `${v.id} (${v.impact}): ${v.help}: ${v.nodes.map((n) => n.target.join(" ")).slice(0, 3).join(", ")}`);
});
for (const violation of axe) fail(`axe-core: ${violation}`);
// The results are told in a live region, and the keyboard's place is moved
// to them.
const told = await tab.evaluate(() => ({
  live: document.getElementById("announce").getAttribute("role") === "status" && document.getElementById("announce").textContent !== "",
}));
if (!told.live) fail("the scan's result is not told in a live region");

// What the files held is text, never markup: the page's two scripts, no
// other element made of a name or a listing (whose runs of lines are the
// page's own blocks of text alone).
const markup = await tab.evaluate(() => ({
  scripts: document.scripts.length,
  images: document.images.length,
  inText: [...document.querySelectorAll("pre, .card h3, .card li, .card p, code, #listing-output > *")].filter(
    (e) => [...e.children].some((child) => !child.matches("#listing-output > span.lines-run")) || (e.matches("#listing-output > *") && e.children.length > 0),
  ).length,
  named: document.body.textContent.includes("<script>alert(1)<.fds"),
}));
if (markup.scripts !== 2 || markup.images !== 0 || markup.inText !== 0 || !markup.named)
  fail(`names became markup: ${JSON.stringify(markup)}`);

// The notices of the libraries built in: each one's, on opening them.
const notices = await tab.evaluate(() => {
  document.getElementById("notices-fold").open = true;
  return new Promise((resolve) => setTimeout(() => resolve(document.getElementById("notices").textContent), 0));
});
for (const library of ["libarchive", "nettle", "expat", "xz-utils", "zlib", "GNU LESSER GENERAL PUBLIC LICENSE"])
  if (!notices.includes(library)) fail(`the page's notices leave out ${library}`);

// Two folders and a file, chosen one after another, are scanned together
// (as their folder, "."), as native tolvane-scan scans a folder that holds
// them; then the choice is cleared.
const together = join(scratch, "together");
mkdirSync(together);
cpSync(join(imagesFolder, "published"), join(together, "published"), { recursive: true });
cpSync(join(imagesFolder, "odd names"), join(together, "odd names"), { recursive: true });
copyFileSync(join(imagesFolder, "demo.fds"), join(together, "demo.fds"));
await open();
await tab.setViewportSize(PHONE);
await counted("scans", () => tab.setInputFiles("#pick-folder", join(together, "published")));
await counted("scans", () => tab.setInputFiles("#pick-folder", join(together, "odd names")));
await counted("scans", () => tab.setInputFiles("#pick-files", join(together, "demo.fds")));
const all = jsonLines(native("tolvane-scan", ["--json", "-o", join(scratch, "together-listings"), "--", "."], together).stdout);
sameVerdicts("two folders and a file", all.filter((object) => object.type === "image"), await cards());
await insideTheScreen("two folders and a file");
if ((await tab.evaluate(() => document.activeElement?.id)) !== "scan-heading")
  fail("the keyboard's place is not moved to the verdicts");
await tab.click("#clear");
if (!(await tab.isHidden("#scan-section"))) fail("the choice was cleared, its verdicts are still shown");

// A set chosen with its catalogue, a DAT in its folder made of native
// --hashes of three of its four images (one under another name) and a game
// no image is: each card names its game, or says the image is not in the
// catalogue, and the missing games are one list, as native tolvane-scan
// --dat says.
const catalogued = join(scratch, "catalogued");
mkdirSync(catalogued);
for (const name of ["whole.fds", "headered.fds", "cut.fds", "appended.fds"])
  copyFileSync(join(imagesFolder, "published", name), join(catalogued, name));
const hashed = jsonLines(native("tolvane-scan", ["--json", "--hashes", "catalogued"], scratch).stdout);
const datRom = (image, index) => {
  const name = basename(said(image.path));
  const rom = index === 1 ? `Renamed ${name}` : name;
  return `game ( name "Game ${index}" rom ( name "${rom}" size ${image.size} crc ${image.crc32} sha1 ${image.sha1} ) )\n`;
};
writeFileSync(
  join(catalogued, "set.dat"),
  hashed.filter((object) => object.type === "image").slice(0, 3).map(datRom).join("") +
    'game ( name "Gone" rom ( name "Gone.fds" size 3 crc 00000001 ) )\n',
);
await open();
await tab.setViewportSize(PHONE);
await counted("scans", () => tab.setInputFiles("#pick-folder", catalogued));
const againstIt = jsonLines(
  native("tolvane-scan", ["--json", "-o", join(scratch, "catalogued-listings"), "--dat", "catalogued/set.dat", "--", "catalogued"], scratch).stdout,
);
const catalogueImages = againstIt.filter((object) => object.type === "image");
sameVerdicts("a set with its catalogue", catalogueImages, await cards());
const cardText = new Map((await cards()).map((card) => [card.path, card.text]));
for (const image of catalogueImages) {
  const words = image.catalogue.length === 0 ? ["Not in the catalogue."] : image.catalogue.map((entry) => said(entry.game));
  for (const word of words)
    if (!cardText.get(said(image.path))?.includes(word)) fail(`a set with its catalogue: ${said(image.path)}: its card does not say ${JSON.stringify(word)}`);
}
const missingShown = await tab.$$eval("#missing-list li", (items) => items.map((item) => item.textContent));
const missingSaid = againstIt.filter((object) => object.type === "missing").map((object) => said(object.game));
if (JSON.stringify(missingShown) !== JSON.stringify(missingSaid) || missingSaid.length !== 1)
  fail(`a set with its catalogue: the missing games shown are ${JSON.stringify(missingShown)}, the scan's ${JSON.stringify(missingSaid)}`);
await insideTheScreen("a set with its catalogue");

// A collection larger than the page holds at once: 1,500 images (links to
// one), each read, checked and let go of in turn, so that the worker holds
// the files the page reads ahead of those checked (at most 256 past the
// last let go of that it was told, told every 64, with the reads and the
// batch on their way), never the collection; where the browser cannot
// pause a program (no JSPI), every file is read first, as the README says.
await open();
const collection = join(scratch, "collection", "set");
mkdirSync(collection, { recursive: true });
copyFileSync(join(imagesFolder, "demo.fds"), join(scratch, "collection", "one.fds"));
for (let i = 0; i < 1500; i++)
  linkSync(join(scratch, "collection", "one.fds"), join(collection, `game-${String(i).padStart(4, "0")}.fds`));
const scanner = tab.workers()[0];
const heldNow = () =>
  scanner.evaluate(() => [...chosen.values()].filter((held) => held.first?.byteLength > 0).length);
const pauses = await scanner.evaluate(() => SUSPENDS);
let mostHeld = 0;
let samples = 0;
let sampling = true;
const sampler = (async () => {
  for (; sampling; samples++) mostHeld = Math.max(mostHeld, await heldNow());
})();
await counted("scans", () => tab.setInputFiles("#pick-folder", collection));
sampling = false;
await sampler;
if (!(await tab.textContent("#scan-status")).includes("1,500 images checked: 0 need attention, 1,500 sound"))
  fail(`a collection of 1,500 images: ${await tab.textContent("#scan-status")}`);
if (pauses && (mostHeld > 400 || (await heldNow()) !== 0))
  fail(`a collection of 1,500 images: the worker held ${mostHeld} files' bytes at once (${samples} looks), and ${await heldNow()} at its end`);
if (!pauses) console.log("(this browser cannot pause a program: the collection was read whole first)");

// Twenty files chosen one by one, each an operand of the scan: the command
// line is folded, so that the cards come first; a short one was shown.
if (!(await tab.evaluate(() => document.getElementById("scan-command-fold").open)))
  fail("a short command line is folded");
await open();
const twenty = filesUnder(join(imagesFolder, "published")).filter((name) => name.endsWith(".fds")).slice(0, 20);
await counted("scans", () => tab.setInputFiles("#pick-files", twenty.map((name) => join(imagesFolder, "published", name))));
if (await tab.evaluate(() => document.getElementById("scan-command-fold").open))
  fail(`with ${twenty.length} files chosen, the command line is not folded`);

// The demo, chosen alone as a phone's user would: its card and its listing
// at once; the screenshot for the README.
await open();
await tab.setViewportSize(PHONE);
await counted("listings", () => tab.setInputFiles("#pick-files", join(imagesFolder, "demo.fds")));
same("the demo alone", native("tolvane", ["demo.fds"], imagesFolder), await shown("listing"));
await insideTheScreen("the demo alone");
mkdirSync(output, { recursive: true });
await tab.evaluate(() => window.scrollTo(0, 0));
await tab.screenshot({ path: join(output, "web-page.png"), fullPage: true });

rmSync(scratch, { recursive: true, force: true });
await browser.close();
console.log(failures === 0 ? "the page: every check passed" : `the page: ${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
