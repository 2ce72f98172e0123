// The choice of files: what is chosen, what the scan is given of it, and the
// files read from the pickers and from what is dropped.

// The chosen files: path -> File, a folder's files under its name. Files
// chosen later are added to them, a file of the same path taking its place.
// With the last scan and the images it checked, in the walk's order (each
// its line of the scan's JSON, read as far as its verdict needs).
export const state = { chosen: new Map(), lastScan: null, images: [] };

// What the scan is given: a folder chosen alone, or files chosen alone, by
// their names; anything else (several folders, folders and files) as the
// folder that holds them all, the page's own: ".". A catalogue chosen alone
// is no operand: the scan reads it with --dat.
export function operands() {
  const paths = [...state.chosen.keys()].filter((path) => path.includes("/") || !isCatalogue(path));
  const tops = topNames(paths);
  const folders = topNames(paths.filter((path) => path.includes("/")));
  if (folders.length === 0 || (folders.length === 1 && tops.length === 1)) return tops;
  return ["."];
}
// The names at the top of `paths`, a folder's once, in order.
export function topNames(paths) {
  return [...new Set(paths.map((path) => path.split("/")[0]))].sort();
}
// An image's path as the page shows it: without the "./" of the page's folder.
export const shownPath = (path) => (path.startsWith("./") ? path.slice(2) : path);
// Where -o wrote an image's listing: its path below the folder named, or
// its own name when it was named itself.
export function listingName(path) {
  const slash = path.indexOf("/");
  return `${slash < 0 ? path : path.slice(slash + 1)}.txt`;
}

// The first bytes of a file chosen alone under another name than an image's,
// an archive's or a catalogue's (which the scan is given by name, and which
// may be anything): as many as four sides and a header hold, and the File
// itself for what a program reads past them. No whole file that is not an
// image is read.
export const FIRST_BYTES = 16 + 4 * 65500;
// How many files are read at once: the browser reads a File whole fastest
// with a few dozen reads in flight, and many more at once it refuses.
export const READS_IN_FLIGHT = 32;
// True when the scan reads the file at `path` whole: an image, an archive,
// a catalogue.
export const readWhole = (path) => /\.(fds|zip|7z|dat|xml)$/i.test(path);
// A file the scan checks: a name that ends in .fds, in any case, an archive
// (.zip or .7z) it reads as a folder of its entries, or one chosen alone,
// which the scan is given by name. Of the others nothing is read.
const ARCHIVE_NAME = /\.(zip|7z)$/i;
export const checked = (path) =>
  /\.fds$/i.test(path) || ARCHIVE_NAME.test(path) || isCatalogue(path) || !path.includes("/");
// A catalogue of dumps: a DAT file, in XML or in clrmamepro's text, chosen
// with the images (alone, or in a folder chosen), which the scan checks them
// against.
export const isCatalogue = (path) => /\.(dat|xml)$/i.test(path);
export const catalogues = () => [...state.chosen.keys()].filter(isCatalogue).sort();

// True when the scan's `path` of an image is an entry of a chosen archive:
// a folder of the path is a file chosen, named as an archive.
export function inArchive(path) {
  const names = path.replace(/^\.\//, "").split("/");
  for (let end = 1; end < names.length; end += 1) {
    const above = names.slice(0, end).join("/");
    if (ARCHIVE_NAME.test(above) && state.chosen.has(above)) return true;
  }
  return false;
}

// Files from the pickers: a folder's under their path inside it.
export function fromInput(input) {
  const files = new Map([...input.files].map((file) => [file.webkitRelativePath || file.name, file]));
  // The same file may be chosen again, and adds what it holds again.
  input.value = "";
  return files;
}

// Files and folders dropped: each folder read to its end, names under it.
export async function fromDrop(items) {
  const files = new Map();
  const entries = [...items].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
  const readAll = async (folder) => {
    const reader = folder.createReader();
    const all = [];
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) return all;
      all.push(...batch);
    }
  };
  const walk = async (entry, path) => {
    if (entry.isFile) files.set(path, await fileOf(entry));
    else if (entry.isDirectory)
      for (const child of await readAll(entry)) await walk(child, `${path}/${child.name}`);
  };
  for (const entry of entries) await walk(entry, entry.name);
  return files;
}

