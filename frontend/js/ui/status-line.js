// The page's shared status line. A message given as a function is made again
// on every language change, so a status such as "5 items visible"
// follows the language; a plain text stays as written. Either way the
// document's own key goes, or re-labelling would put "Ready" back over it.
import { shownText } from '../lib/path.js';

const statusMakers = new WeakMap();
const watchedWindows = new WeakSet();

function statusLine(doc) {
  return doc.getElementById('tree-status') || doc.querySelector('.status-bar');
}

// Every text put on the status line goes through here. Messages carry names
// and paths as the back end sent them; a name that is not UTF-8 is drawn
// with the value of each stray byte ("‹0xE9›"), as the tree draws it, never
// as the blank that a lone surrogate would show.
export function writeStatusLine(line, text) {
  line.textContent = shownText(text);
}

// The boot has the status line follow window `win`'s language changes.
export function followLocale(win) {
  if (watchedWindows.has(win)) return;
  watchedWindows.add(win);
  win.addEventListener('locale-changed', () => {
    const line = statusLine(win.document);
    const make = line && statusMakers.get(line);
    if (make) writeStatusLine(line, make());
  });
}

// Shows `text` on the status line of window `win`.
export function setStatus(win, text) {
  const line = statusLine(win.document);
  if (!line) return;
  // A text, or a function that makes it again in another language.
  const make = typeof text === 'function' ? text : null;
  line.removeAttribute('data-i18n');
  if (make) statusMakers.set(line, make);
  else statusMakers.delete(line);
  writeStatusLine(line, make ? make() : text);
}

// Adds to the message on the status line, keeping it re-made on a language
// change when it was.
export function appendStatus(win, more) {
  const line = statusLine(win.document);
  if (!line) return;
  const tail = typeof more === 'function' ? more : () => more;
  const make = statusMakers.get(line);
  if (make) statusMakers.set(line, () => make() + tail());
  writeStatusLine(line, line.textContent + tail());
}

// Another writer took the status line over with a text of its own.
export function forgetStatusMaker(line) {
  if (line) statusMakers.delete(line);
}
