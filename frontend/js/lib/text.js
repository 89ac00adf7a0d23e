// Small helpers shared by the scan flow, the tree, the diagram and the panels:
// translated texts, path pieces and safe DOM building. Nothing here reads the
// scan state, so the layout and sort code can use it without a document.

export const NO_NODE = 4294967295;

// Looks a key up through the translation core; the core gives the key back
// when it has no text, so a caller's English fallback then stands in.
export function tr(key, vars, fallback) {
  const w = typeof window !== 'undefined' ? window : {};
  const look = typeof w.__ === 'function' ? w.__ : (typeof w.t === 'function' ? w.t : null);
  let text = look ? look(key) : key;
  if (typeof text !== 'string') text = key;
  if (fallback !== undefined && (text === '' || text === key)) text = fallback;
  if (vars) {
    for (const [name, value] of Object.entries(vars)) {
      text = text.split('{' + name + '}').join(String(value));
    }
  }
  return text;
}

// The last component of a path, split at either separator: the back end runs
// on a system with "/" while stored texts may carry "\".
export function baseName(path) {
  const p = String(path ?? '');
  const cut = Math.max(p.lastIndexOf('\\'), p.lastIndexOf('/'));
  return cut >= 0 ? p.slice(cut + 1) : p;
}

// The part before the last separator; the whole path when it has none.
export function parentPath(path) {
  const p = String(path ?? '');
  const cut = Math.max(p.lastIndexOf('\\'), p.lastIndexOf('/'));
  if (cut < 0) return p;
  if (cut === 0) return p.slice(0, 1);
  return p.slice(0, cut);
}

export function trimTrailingSeparators(path) {
  return String(path ?? '').replace(/[\\/]+$/, '');
}

// The lower-cased text after the last "." of a name; empty without one.
export function extensionOf(name) {
  const n = String(name ?? '');
  const dot = n.lastIndexOf('.');
  return dot >= 0 ? n.slice(dot + 1).toLowerCase() : '';
}

// Builds an element with a class and a text; outside data only ever goes in
// through textContent.
export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

// The cells of one tree row, made once per row element.
export function rowCells(rowEl) {
  const indent = el('span', 'indent');
  indent.style.display = 'inline-block';
  const bar = el('span', 'tree-pct-bar');
  const fill = el('span', 'tree-pct-fill');
  bar.appendChild(fill);
  const c = {
    indent, toggle: el('span', 'toggle'), icon: el('span', 'icon'), bar, fill,
    name: el('span', 'node-name'), pct: el('span', 'node-pct'), size: el('span', 'node-size'),
    files: el('span', 'node-files'), dirs: el('span', 'node-dirs'), date: el('span', 'node-date'),
  };
  rowEl.replaceChildren(c.indent, c.toggle, c.icon, c.bar, c.name, c.pct, c.size, c.files, c.dirs, c.date);
  rowEl._cells = c;
  return c;
}

// The page's shared status line. A message given as a function is made again
// on every language change, so a status such as "Root • 5 items visible"
// follows the language; a plain text stays as written. Either way the
// document's own key goes, or re-labelling would put "Ready" back over it.
const statusMakers = new WeakMap();
const watchedWindows = new WeakSet();

function statusLine() {
  return document.getElementById('tree-status') || document.querySelector('.status-bar');
}

function watchLocale() {
  if (typeof window === 'undefined' || watchedWindows.has(window)) return;
  watchedWindows.add(window);
  const win = window;
  win.addEventListener('locale-changed', () => {
    const line = win.document.getElementById('tree-status') || win.document.querySelector('.status-bar');
    const make = line && statusMakers.get(line);
    if (make) line.textContent = make();
  });
}

export function setStatus(text) {
  const line = statusLine();
  if (!line) return;
  const make = typeof text === 'function' ? text : null;
  line.removeAttribute('data-i18n');
  if (make) statusMakers.set(line, make);
  else statusMakers.delete(line);
  line.textContent = make ? make() : text;
  watchLocale();
}

// Adds to the message on the status line, keeping it re-made on a language
// change when it was.
export function appendStatus(more) {
  const line = statusLine();
  if (!line) return;
  const tail = typeof more === 'function' ? more : () => more;
  const make = statusMakers.get(line);
  if (make) statusMakers.set(line, () => make() + tail());
  line.textContent += tail();
}

// Another writer took the status line over with a text of its own.
export function forgetStatusMaker(line) {
  if (line) statusMakers.delete(line);
}

// The language the page shows, "en" before the translation core is there.
export function resolvedLanguage() {
  const w = typeof window !== 'undefined' ? window : {};
  const i18n = w.I18N && typeof w.I18N.getLocale === 'function' ? w.I18N.getLocale() : null;
  return (i18n && i18n.resolved) || 'en';
}

// The "{s}" of "item{s}": nothing where the language calls n singular (one
// in English, also zero in French), else "s". Tables whose plural is not an
// added "s" leave the placeholder out.
export function pluralS(n) {
  try {
    return new Intl.PluralRules(resolvedLanguage()).select(Number(n) || 0) === 'one' ? '' : 's';
  } catch {
    return Number(n) === 1 ? '' : 's';
  }
}

export function groupDigits(n) {
  const v = Math.round(Number(n) || 0);
  return String(v).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

export function localNumber(n) {
  const v = Number(n) || 0;
  try {
    return v.toLocaleString();
  } catch {
    return String(v);
  }
}

export function publish(name, value) {
  if (typeof window !== 'undefined') window[name] = value;
}

// Writes to the clipboard; rejects when the web view offers none.
export function copyText(text) {
  const clip = typeof window !== 'undefined' && window.navigator && window.navigator.clipboard;
  if (!clip || typeof clip.writeText !== 'function') return Promise.reject(new Error('Clipboard not available'));
  return clip.writeText(String(text));
}

// Puts an icon from the icon cache into `iconEl`: a data URL as a 16 x 16
// image (never one that could leave the attribute), a short glyph as text.
export function showIcon(iconEl, icon) {
  if (typeof icon !== 'string') return;
  if (icon.startsWith('data:') && !icon.includes('"')) {
    const img = document.createElement('img');
    img.width = 16;
    img.height = 16;
    img.alt = '';
    img.src = icon;
    iconEl.replaceChildren(img);
  } else if (icon.length < 10) {
    iconEl.textContent = icon;
  }
}
