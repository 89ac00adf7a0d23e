// One 16 x 16 icon per file type from the shell, turned into a PNG data URL
// once and kept for the life of the page; an emoji stands in when the shell
// has none. Requests for the same type are joined. An icon the back end
// could not draw now (its picture decoders all busy, or none could start)
// is no answer for the type: the emoji stands in meanwhile, the type is
// asked again a few times, a little later each time, and what the last
// ask gave is not kept either, so the next row of the type asks again.
//
// Nothing that shows rows waits for an icon: a row is drawn with the icon
// known at that moment (the emoji while its type is still asked for) and
// takes the shell's when it comes. So that the rows of a scan's result have
// their final icons from their first frame, the types a page meets most are
// asked once when it has booted (warm), and a view asks for the types it is
// about to show as soon as it knows them (ask), side by side with its other
// work.
import { invoke } from '../host/bridge.js';
import { showIcon } from '../lib/dom.js';
import { rowEmojiExtensions } from './tree-model.js';
import { askAgain, RETRY_DELAYS_MS } from '../lib/ask-again.js';

const FOLDER_KEY = '__folder__';
const ICON_SIDE = 16;
const ICON_BYTES = ICON_SIDE * ICON_SIDE * 4;
const MIN_REPLY_CHARS = 100;
// Icons asked at once by the start-up warm-up: the bridge and the window's
// thread stay free for the page's own calls meanwhile.
const WARM_IN_FLIGHT = 2;

const EMOJI_GROUPS = [
  [[FOLDER_KEY], '📁'],
  [['exe', 'dll', 'msi'], '⚙️'],
  [['iso', 'vhd', 'vhdx'], '💿'],
  [['zip', 'rar', '7z', 'gz'], '📦'],
  [['pdf'], '📄'],
  [['png', 'jpg', 'jpeg', 'gif', 'bmp', 'webp'], '🖼️'],
  [['mp4', 'avi', 'mkv', 'mov', 'wmv'], '🎥'],
  [['mp3', 'wav', 'flac', 'ogg', 'aac'], '🎵'],
  [['txt', 'log', 'md', 'csv', 'json', 'xml', 'yml', 'yaml'], '📝'],
];

export function iconKey(name, isDir) {
  if (isDir) return FOLDER_KEY;
  const lower = String(name ?? '').toLowerCase();
  const dot = lower.lastIndexOf('.');
  const key = dot >= 0 ? lower.slice(dot + 1) : lower;
  return key || 'file';
}

export function builtinEmoji(key) {
  for (const [keys, emoji] of EMOJI_GROUPS) if (keys.includes(key)) return emoji;
  return '📄';
}

function pixelsToDataUrl(doc, base64) {
  const raw = atob(base64);
  const canvas = doc.createElement('canvas');
  canvas.width = ICON_SIDE;
  canvas.height = ICON_SIDE;
  const ctx = canvas.getContext('2d');
  const image = ctx.createImageData(ICON_SIDE, ICON_SIDE);
  const n = Math.min(raw.length, ICON_BYTES);
  for (let k = 0; k < n; k++) image.data[k] = raw.charCodeAt(k);
  ctx.putImageData(image, 0, 0);
  return { url: canvas.toDataURL('image/png'), pixels: image };
}

export class IconCache {
  // `win` is the window whose document paints the icons; `retryDelays` the
  // waits (ms) before each new ask for an icon that could not be drawn now.
  constructor(win, { retryDelays = RETRY_DELAYS_MS } = {}) {
    this.win = win;
    this.retryDelays = retryDelays;
    this.cache = new Map();
    this.pending = new Map();
    // The pixels behind each icon address, painted straight into a row.
    this.pixels = new Map();
    // Types whose last answer was a stand-in for now, not kept.
    this.unkept = new Set();
  }

  getIcon(name, isDir) {
    const key = iconKey(name, isDir);
    if (this.cache.has(key)) return Promise.resolve(this.cache.get(key));
    if (this.pending.has(key)) return new Promise((resolve) => this.pending.get(key).push(resolve));
    const waiters = [];
    this.pending.set(key, waiters);
    return this._load(key, name, !!isDir).then((icon) => {
      if (!this.unkept.has(key)) this.cache.set(key, icon);
      for (const w of waiters) w(icon);
      this.pending.delete(key);
      return icon;
    });
  }

  // Shows `icon` (an answer of getIcon) in `iconEl`. A shell icon is painted
  // into a small canvas of the element's own: an image element would load
  // its address after the frame that shows the row, so the row would first
  // stand there without its icon.
  show(iconEl, icon) {
    const pixels = this.pixels.get(icon);
    if (!pixels) return showIcon(iconEl, icon);
    let canvas = iconEl.firstElementChild;
    if (!canvas || canvas.tagName !== 'CANVAS') {
      canvas = iconEl.ownerDocument.createElement('canvas');
      canvas.width = ICON_SIDE;
      canvas.height = ICON_SIDE;
      iconEl.replaceChildren(canvas);
    }
    canvas.getContext('2d').putImageData(pixels, 0, 0);
  }

  // The icon already known for a name (undefined while it is not): a row
  // drawn with it shows its final icon at once.
  peek(name, isDir) {
    return this.cache.get(iconKey(name, isDir));
  }

  // Asks for the icons of `entries` ([name, isDir] pairs) that are not known
  // yet and answers nothing: a view that shows them draws what is known
  // when it draws, and the rest come into their rows as they arrive.
  ask(entries) {
    for (const [name, isDir] of entries) this.getIcon(name, isDir);
  }

  // Asks for the icons of `entries` a few at a time, for the page's first
  // scan to find them known; settles when all are in (for the tests and
  // benchmarks that wait for a warm cache, never for a view).
  warm(entries, inFlight = WARM_IN_FLIGHT) {
    const todo = entries.filter(([name, isDir]) => !this.cache.has(iconKey(name, isDir)));
    const next = () => (todo.length ? this.getIcon(...todo.shift()).then(next) : Promise.resolve());
    return Promise.all(Array.from({ length: Math.min(inFlight, todo.length) }, next)).then(() => {});
  }

  // The icon for `key`: the shell's, or the emoji when it has none. Asks
  // again, after each of the retry delays, while the back end answers that
  // it could not draw it now; marks the type unkept when the last ask did.
  async _load(key, name, isDir) {
    const wait = (ms) => new Promise((resolve) => this.win.setTimeout(resolve, ms));
    const icon = await askAgain(() => this._ask(key, name, isDir), wait, this.retryDelays);
    if (icon !== undefined) {
      this.unkept.delete(key);
      return icon;
    }
    this.unkept.add(key);
    return builtinEmoji(key);
  }

  // One ask: the icon, the emoji (the shell has none), or undefined when
  // the reply is a failure (no answer for the type).
  async _ask(key, name, isDir) {
    let reply;
    try {
      reply = await invoke('get_icon', { path: String(name ?? ''), isDir });
    } catch {
      return undefined;
    }
    if (typeof reply !== 'string') return undefined;
    if (reply.length < MIN_REPLY_CHARS) return builtinEmoji(key);
    try {
      const { url, pixels } = pixelsToDataUrl(this.win.document, reply);
      this.pixels.set(url, pixels);
      return url;
    } catch {
      return builtinEmoji(key);
    }
  }
}

// The one cache of window `win` that its tree and top-files list share
// (published as window.__ICON_CACHE__).
const shared = new WeakMap();
export function sharedIconCache(win) {
  let cache = shared.get(win);
  if (!cache) {
    cache = new IconCache(win);
    shared.set(win, cache);
  }
  return cache;
}

// The types asked for once the page has booted: folders and every type the
// rows have an emoji for.
export function startupIconTypes() {
  return [[FOLDER_KEY, true], ...rowEmojiExtensions().map((ext) => ['file.' + ext, false])];
}

// Warms window `win`'s icon cache with the start-up types; settles when all
// are in.
export function warmIcons(win) {
  return sharedIconCache(win).warm(startupIconTypes());
}
