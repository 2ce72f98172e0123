// A word as a POSIX shell takes it: as it is when it holds nothing the shell
// reads, else between single quotes (each quote in it as '\\''), so that the
// command shown runs as shown.
export function shellWord(word) {
  return /^[A-Za-z0-9_@%+=:,./-]+$/.test(word) ? word : `'${word.replaceAll("'", "'\\''")}'`;
}
