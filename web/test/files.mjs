// What the web page's tests share: the files under a folder.
import { readdirSync } from "node:fs";
import { join } from "node:path";

// Every file under a folder, as a path relative to it ("a/b.fds"), folder
// by folder in the order of their names.
export function filesUnder(folder, prefix = "") {
  return readdirSync(folder, { withFileTypes: true })
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
    .flatMap((entry) =>
      entry.isDirectory()
        ? filesUnder(join(folder, entry.name), `${prefix}${entry.name}/`)
        : [prefix + entry.name],
    );
}
