// The next frame of window `win`, where it has frames, else a timer of the
// same length (a document without frames, such as jsdom's).
const FRAME_MS = 16;

export function nextFrame(win, fn) {
  return typeof win.requestAnimationFrame === 'function' ? win.requestAnimationFrame(fn) : win.setTimeout(fn, FRAME_MS);
}

// Cancels what nextFrame(win, ...) asked for.
export function cancelFrame(win, id) {
  if (typeof win.cancelAnimationFrame === 'function') win.cancelAnimationFrame(id);
  else win.clearTimeout(id);
}
