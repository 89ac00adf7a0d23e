// What the page's modules share about one window besides the scan state: the
// size filter in bytes, the last scan's figures and the paths queued to scan
// after the current one. publish.js shows them on window for the shell and
// the tests; the modules read and change them here.
const states = new WeakMap();

export function pageState(win) {
  let s = states.get(win);
  if (!s) {
    s = { minSizeBytes: 0, lastStats: undefined, pendingScans: [], checkUpdateId: 0, scanReady: false };
    states.set(win, s);
  }
  return s;
}
