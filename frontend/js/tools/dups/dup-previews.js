// The duplicate list's thumbnails without the document. The back end hands
// a small PNG it decoded within its limits (never the file itself); each
// path is asked once at a time, and its answer is drawn on whatever row
// shows that path when the answer arrives: the list may have been drawn
// again meanwhile (Load more, a move), and the row asked for is then gone.
// A picture the back end could not draw now (its decoders all at work, none
// started, the call failed) is no answer about the file: it is asked again
// with the icons' back-off, then slowly while the panel is open and shows
// it, and only a refusal says there is no preview.
import { isImagePath } from './dup-model.js';
import { askAgain, askWhileWanted, isNotNow, RETRY_DELAYS_MS, REPEAT_MS } from '../../lib/ask-again.js';

const dataOf = (reply) => (reply && typeof reply === 'object' && 'data' in reply && reply.data && typeof reply.data === 'object' ? reply.data : reply);

// The data URL of a get_file_preview reply (whole or its "data"); null when
// the back end gave no picture (it refused the file, or the call failed).
export function previewUrl(reply) {
  const data = dataOf(reply);
  if (!data || typeof data !== 'object' || typeof data.base64 !== 'string') return null;
  return 'data:' + (data.mime || 'image/png') + ';base64,' + data.base64;
}

// What one get_file_preview reply says: the picture's data URL; null when
// the back end refused the file (a verdict: no preview); undefined when it
// could not draw it now.
export function previewOutcome(reply) {
  const url = previewUrl(reply);
  if (url) return url;
  return isNotNow(reply) ? undefined : null;
}

export class PreviewLoader {
  // `ask(path)`: a promise of the get_file_preview reply for `path`.
  // `draw(target, outcome)`: shows on a row's `target` the picture (a data
  // URL), the stand-in that says there is none (null), or the one that says
  // it could not be drawn now (undefined).
  // `wait(ms)`: a promise settled `ms` later, on the page's clock.
  // `isOpen()`: whether the panel of the rows is open. With it, a picture
  // still not drawn after the back-off is asked every `repeatMs` while the
  // panel is open and its drawing shows the path; without it, the back-off
  // is all, and the next drawing asks again.
  constructor(ask, draw, { wait, retryDelays = RETRY_DELAYS_MS, isOpen = null, repeatMs = REPEAT_MS }) {
    this.ask = ask;
    this.draw = draw;
    this.wait = wait;
    this.retryDelays = retryDelays;
    this.isOpen = isOpen;
    this.repeatMs = repeatMs;
    this.cache = new Map();   // path -> data URL, for the life of the page
    this.pending = new Set(); // paths whose request is in flight
    this.later = new Set();   // paths in flight past the back-off: their rows say "not now"
    this.wakers = new Map();  // path -> ends the wait before its next ask
    this.shown = new Map();   // path -> the targets of the current drawing waiting for it
  }

  // The list is drawn anew: the rows of the drawing before are gone.
  newDrawing() {
    this.shown = new Map();
  }

  // `target` (a row of the current drawing) shows `path`. A picture kept
  // from before is drawn at once; otherwise the row waits for the answer of
  // the path's request, asked now unless one is in flight (and asked again
  // while the back end cannot draw it now). Only a picture is kept: the next
  // drawing asks again for the others.
  show(path, target) {
    if (!path || !isImagePath(path)) return;
    const url = this.cache.get(path);
    if (url) {
      this.draw(target, url);
      return;
    }
    if (!this.shown.has(path)) this.shown.set(path, new Set());
    this.shown.get(path).add(target);
    if (this.pending.has(path)) {
      // Drawn anew past the back-off (Load more, a move): asked again now.
      if (this.later.has(path)) {
        this.draw(target, undefined);
        this.wakers.get(path)?.();
      }
      return;
    }
    this.pending.add(path);
    const once = () => Promise.resolve().then(() => this.ask(path)).then(previewOutcome, () => undefined);
    const wait = (ms) => new Promise((resolve) => {
      this.wakers.set(path, resolve);
      this.wait(ms).then(resolve);
    });
    const asking = this.isOpen
      ? askWhileWanted(once, wait, {
        wanted: () => this.isOpen() && this.shown.has(path),
        spent: () => this._notNow(path),
        delays: this.retryDelays,
        repeatMs: this.repeatMs,
      })
      : askAgain(once, this.wait, this.retryDelays);
    asking.then((outcome) => this._settle(path, outcome));
  }

  // The back-off is spent: the rows say the picture could not be drawn now
  // while it is asked again.
  _notNow(path) {
    this.later.add(path);
    for (const target of this.shown.get(path) || []) this.draw(target, undefined);
  }

  _settle(path, outcome) {
    this.pending.delete(path);
    this.later.delete(path);
    this.wakers.delete(path);
    if (outcome) this.cache.set(path, outcome);
    for (const target of this.shown.get(path) || []) this.draw(target, outcome);
  }
}
