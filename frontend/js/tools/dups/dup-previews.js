// The duplicate list's thumbnails without the document. The back end hands
// a small PNG it decoded within its limits (never the file itself); each
// path is asked once at a time, and its answer is drawn on whatever row
// shows that path when the answer arrives: the list may have been drawn
// again meanwhile (Load more, a move), and the row asked for is then gone.
import { isImagePath } from './dup-model.js';

const dataOf = (reply) => (reply && typeof reply === 'object' && 'data' in reply && reply.data && typeof reply.data === 'object' ? reply.data : reply);

// The data URL of a get_file_preview reply (whole or its "data"); null when
// the back end gave no picture (it refused the file, or the call failed).
export function previewUrl(reply) {
  const data = dataOf(reply);
  if (!data || typeof data !== 'object' || typeof data.base64 !== 'string') return null;
  return 'data:' + (data.mime || 'image/png') + ';base64,' + data.base64;
}

export class PreviewLoader {
  // `ask(path)`: a promise of the get_file_preview reply for `path`.
  // `draw(target, url)`: shows the picture `url` on a row's `target`, or the
  // stand-in that says there is none when `url` is null.
  constructor(ask, draw) {
    this.ask = ask;
    this.draw = draw;
    this.cache = new Map();   // path -> data URL, for the life of the page
    this.pending = new Set(); // paths whose request is in flight
    this.shown = new Map();   // path -> the targets of the current drawing waiting for it
  }

  // The list is drawn anew: the rows of the drawing before are gone.
  newDrawing() {
    this.shown = new Map();
  }

  // `target` (a row of the current drawing) shows `path`. A picture kept
  // from before is drawn at once; otherwise the row waits for the answer of
  // the path's request, asked now unless one is in flight. A refusal is not
  // kept: the next drawing asks again.
  show(path, target) {
    if (!path || !isImagePath(path)) return;
    const url = this.cache.get(path);
    if (url) {
      this.draw(target, url);
      return;
    }
    if (!this.shown.has(path)) this.shown.set(path, new Set());
    this.shown.get(path).add(target);
    if (this.pending.has(path)) return;
    this.pending.add(path);
    Promise.resolve().then(() => this.ask(path)).then((reply) => this._settle(path, previewUrl(reply)), () => this._settle(path, null));
  }

  _settle(path, url) {
    this.pending.delete(path);
    if (url) this.cache.set(path, url);
    for (const target of this.shown.get(path) || []) this.draw(target, url);
  }
}
