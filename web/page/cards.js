// The scan's verdicts as cards: a card an image, attention first, the sound
// ones folded; an image's listing shown as the scan wrote it. Nothing read
// from a file ever becomes markup: every name and line is set as text.
import { $, announce, counted, plural, said, text } from "./dom.js";
import { inArchive, listingName, shownPath, state } from "./choice.js";
import { shellWord } from "./shell.js";

export const SCAN_STATUS = {
  0: "every image is sound",
  1: "one or more images need attention, or games of the catalogue are missing",
  2: "trouble of the scan's own",
};
export const LISTING_STATUS = {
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
const CASE_WORDS = CASE_WORDS_TABLE;

export function showCommand(element, program, args) {
  element.textContent = [program, ...args].map(shellWord).join(" ");
  element.dataset.args = JSON.stringify(args);
}

export function showStatus(element, status, words) {
  element.dataset.status = status;
  element.textContent = `Status ${status}: ${words}`;
}

// What an image's status means for it: status 0 lists every side only where
// there is a side to list.
function listingWords(image) {
  if (image.status !== 0) return LISTING_STATUS[image.status] ?? "unknown";
  if (image.sides && image.sides.length === 0) return "no side to list";
  const listed = image.listed_from > 0 ? "every side after its 16-byte header listed" : LISTING_STATUS[0];
  // The walk lists whole sides: a last side cut short is not among them.
  if (image.cases.includes("cut")) return `${listed.replace("every side", "every whole side")}; the side cut short is not`;
  return listed;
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

// An image's line of the scan's JSON, read as far as its verdict needs: its
// keys before "listed_from" (path, status, attention, cases, diagnostics,
// notes), not the sides that -o puts in every line after them, which are
// most of its bytes; read whole when its card is made or its listing shown.
// (The key is found as written: inside a text, every quote is escaped.)
function imageOf(line) {
  const end = line.indexOf(',"listed_from":');
  return { line, head: JSON.parse(end < 0 ? line : `${line.slice(0, end)}}`) };
}
const wholeImage = ({ line }) => JSON.parse(line);
// The one image the last scan checked, whole; or null.
export const onlyImage = () => (state.images.length === 1 ? wholeImage(state.images[0]) : null);

export function showVerdicts(result) {
  const attention = $("attention");
  const sound = $("sound-cards");
  const troubles = $("troubles");
  const missing = $("missing-list");
  attention.replaceChildren();
  sound.replaceChildren();
  troubles.replaceChildren();
  missing.replaceChildren();
  $("missing").hidden = true;
  state.images = [];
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
    if (line.startsWith('{"type":"image",')) {
      images.push(imageOf(line));
      continue;
    }
    const object = JSON.parse(line);
    if (object.type === "summary") summary = object;
    else if (object.type === "missing") {
      const item = document.createElement("li");
      item.textContent = said(object.game);
      missing.append(item);
    }
    else if (object.type === "trouble") {
      const item = document.createElement("li");
      item.textContent = said(object.text);
      troubles.append(item);
    }
  }
  const verdicts = images.map((image) => ({ image, verdict: verdictOf(image.head) }));
  state.images = images;
  // Those that need attention first, then those with a warning, in the
  // walk's order; the sound ones folded, made into cards when opened.
  for (const kind of ["attention", "warning"])
    for (const { image, verdict } of verdicts) if (verdict.kind === kind) attention.append(card(wholeImage(image), verdict));
  const soundOnes = verdicts.filter(({ verdict }) => verdict.kind === "sound");
  $("sound").hidden = soundOnes.length === 0;
  $("sound").open = false;
  $("sound-summary").textContent = plural(soundOnes.length, "sound image", "sound images");
  pendingSound = soundOnes;
  const count = (kind) => verdicts.filter(({ verdict }) => verdict.kind === kind).length;
  const needing = count("attention");
  const parts = [`${counted(needing)} need${needing === 1 ? "s" : ""} attention`];
  if (count("warning") > 0) parts.push(`${counted(count("warning"))} listed with a warning`);
  parts.push(`${counted(soundOnes.length)} sound`);
  if (troubles.children.length > 0) parts.push(plural(troubles.children.length, "trouble of the scan's own", "troubles of the scan's own"));
  // The catalogue's games that no image is: one list, folded.
  if (summary?.catalogue && summary.catalogue.missing > 0) {
    $("missing").hidden = false;
    $("missing").open = false;
    const { games, missing: count } = summary.catalogue;
    $("missing-summary").textContent = `${counted(count)} of the catalogue's ${plural(games, "game", "games")} missing: no image chosen is ${count === 1 ? "it" : "one of them"}`;
    parts.push(`${plural(count, "game", "games")} of the catalogue missing`);
  }
  const status = summary?.status ?? result.status;
  showStatus($("scan-status"), status, `${SCAN_STATUS[status] ?? "unknown"}. ${plural(images.length, "image", "images")} checked: ${parts.join(", ")}.`);
  announce($("scan-status").textContent);
}

let pendingSound = [];
// The sound ones' cards, made when their fold is opened.
$("sound").addEventListener("toggle", () => {
  if (!$("sound").open || pendingSound.length === 0) return;
  const cards = pendingSound.map(({ image, verdict }) => card(wholeImage(image), verdict));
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
  // Which dump it is, when a catalogue was chosen: its game, or none.
  if (image.catalogue) {
    const games = document.createElement("p");
    games.className = "game";
    games.textContent =
      image.catalogue.length === 0
        ? "Not in the catalogue."
        : `In the catalogue: ${image.catalogue.map((entry) => `${said(entry.game)} (${said(entry.rom)})`).join("; ")}.`;
    item.append(games);
  }
  const sentences = [
    ...image.notes.map((note) => said(note.text)),
    ...image.diagnostics.map((diagnostic) =>
      diagnostic.at === null ? said(diagnostic.text) : `${said(diagnostic.text)} (at byte ${counted(diagnostic.at)})`,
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
    // A copy that still needs attention says why, as the scan's lines tell it.
    const why = image.copy.attention
      ? ` (status ${image.copy.status}${[...image.copy.diagnostics, ...image.copy.notes].map((told) => `: ${said(told.text)}`).join("")})`
      : "";
    copy.textContent = `Its fixed copy ${said(image.copy.path)}: ${copied.words}${why}`;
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

// A long text set in `element` in runs of lines, each a block the browser
// lays out only when it comes near the screen (page.css): a listing of
// thousands of sides shows at once, its text whole to select and copy.
const LINES_A_RUN = 256;
function showLongText(element, whole) {
  const lines = whole === "" ? [] : whole.split(/(?<=\n)/);
  const runs = [];
  for (let i = 0; i < lines.length; i += LINES_A_RUN) {
    const run = document.createElement("span");
    run.className = "lines-run";
    run.textContent = lines.slice(i, i + LINES_A_RUN).join("");
    runs.push(run);
  }
  element.replaceChildren(...runs);
}

// An image's listing as the scan wrote it (-o): tolvane's lines, and its
// diagnostics as tolvane prints them.
export function showListing(image) {
  const path = said(image.path);
  const listing = state.lastScan?.listings.get(listingName(path));
  $("listing-section").hidden = false;
  $("listing-name").textContent = shownPath(path);
  const archived = inArchive(path);
  $("listing-about").textContent =
    (image.listed_from > 0
      ? "Of the sides after its 16-byte header (-H): what tolvane lists of the image without the header."
      : "What tolvane lists of it, as tolvane-scan -o wrote it.") +
    (archived ? " It is in an archive, which tolvane itself does not read: unpack it to list it with tolvane." : "");
  // A listing past a header, or of an archive's entry, is no command of
  // tolvane's on a file.
  $("listing-command-line").hidden = image.listed_from > 0 || archived;
  showCommand($("listing-command"), "tolvane", [path]);
  showStatus($("listing-status"), image.status, listingWords(image));
  showLongText($("listing-output"), listing ? text(listing) : "");
  $("listing-errors").textContent = image.diagnostics.map((diagnostic) => `tolvane: ${said(diagnostic.text)}\n`).join("");
  if (!listing) $("listing-about").textContent += " The scan wrote no listing for it.";
  $("listing-section").dataset.path = path;
  $("listing-heading").focus();
  $("listing-heading").scrollIntoView({ block: "start" });
  document.body.dataset.listings = String(Number(document.body.dataset.listings ?? 0) + 1);
}

