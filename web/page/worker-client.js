// The page's client of its worker, which runs tolvane-scan and tolvane
// (WebAssembly): one run at a time, each answered in turn, its progress told
// on the way; a worker that dies answers what waits on it, and all asked
// later, with its failure.
import { $, announce, bytesOf, payload } from "./dom.js";

const worker = (() => {
  // From a blob: a page opened from disk may start no worker from a file.
  const url = URL.createObjectURL(new Blob([payload.worker], { type: "text/javascript" }));
  const started = new Worker(url);
  const programs = {};
  for (const [name, base64] of Object.entries(payload.programs)) programs[name] = bytesOf(base64);
  started.postMessage({ type: "programs", programs });
  started.onerror = (event) => {
    const why = event.message ?? "its worker failed";
    $("progress-section").hidden = false;
    $("progress-text").textContent = `The page cannot run its programs here: ${why}`;
    announce(`The page cannot run its programs here: ${why}`);
    console.error(why);
    // What waits on the worker gets its failure, and so does all asked later.
    workerFailed = why;
    for (const run of waiting.values()) run.resolve({ failed: why });
    waiting.clear();
  };
  return started;
})();

// One run at a time: each answered in turn, its progress told on the way.
let nextRun = 0;
const waiting = new Map();
let workerFailed = null; // why the worker died, once it has
// What the worker tells of its own: a chosen file it waits for, and how
// many it has let go of.
const told = { need: () => {}, "let-go": () => {} };
export function onWorker(type, act) {
  told[type] = act;
}
worker.onmessage = ({ data }) => {
  if (data.type in told) {
    told[data.type](data);
    return;
  }
  const run = waiting.get(data.id);
  if (!run) return;
  if (data.type === "progress") {
    run.progress(data.count);
  } else {
    waiting.delete(data.id);
    run.resolve(data);
  }
};
export function ask(request, { progress = () => {}, transfer = [] } = {}) {
  const id = nextRun++;
  if (workerFailed) return Promise.resolve({ failed: workerFailed });
  return new Promise((resolve) => {
    waiting.set(id, { resolve, progress });
    worker.postMessage({ ...request, id }, transfer);
  });
}
// Tells the worker what needs no answer (files handed over), `transfer`'s
// buffers moved.
export function tell(request, transfer = []) {
  if (!workerFailed) worker.postMessage(request, transfer);
}
export const run = (program, args, progress) => ask({ type: "run", program, args }, { progress });

