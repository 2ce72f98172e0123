// What every part of the page shares: the payload the build put in it, its
// elements by id, the live region, and the JSON's names and texts as words.

export const payload = JSON.parse(document.getElementById("payload").textContent);
export const $ = (id) => document.getElementById(id);

export function announce(words) {
  $("announce").textContent = words;
}

export function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const decoder = new TextDecoder("utf-8");
export const text = (bytes) => decoder.decode(bytes);
// A name or text of the JSON: its text, or its bytes read as UTF-8.
export const said = (value) => value.text ?? text(bytesOf(value.bytes));
// A count as the page writes it, "16,000": one formatter, made as the page
// opens (each toLocaleString makes one of its own, a millisecond and more).
const numberFormat = new Intl.NumberFormat("en");
export const counted = (count) => numberFormat.format(count);
export const plural = (count, one, many) => `${counted(count)} ${count === 1 ? one : many}`;
