// The scan box. What a person types there is text: the Scan button takes it
// trimmed, unquoted and split at ";" (parseScanPaths). A path the page puts
// there itself (the folder given on the command line, a history entry, a
// favourite, a volume, the scan to retry) is one exact path as the back end
// sent it. The box cannot carry such a path: an input drops line breaks, and
// a byte of a name that is not UTF-8 is drawn as U+FFFD (a "stand-in"). So
// the box shows the path as drawn, the path itself is kept here, and it is
// the folder the box names for as long as the box shows what was put there
// and every stand-in drawn then is still in place: keys typed and erased
// again change nothing.
//
// The box follows each edit, character by character: a character the user
// typed or pasted is the user's, even where it matches what was drawn. A
// U+FFFD the user typed is that very character (a real folder may hold it in
// its name), so text typed whole names the folder typed. Typed text that
// still holds a stand-in names no folder: that character stands for bytes
// nobody can type, and the folder it reads as is another one (or none).
//
// Every reader of the folder in the box goes through here: the Scan button
// (scanBoxPaths), and the star, the duplicate finder, the tools and the
// settings (scanBoxPath, scanBoxUntypable).
import { wellFormed } from '../lib/path.js';
import { parseScanPaths } from './progress.js';

// How each character of the box came there.
const TYPED = 0;
const PUT = 1;
const STAND_IN = 2;

// Per box: the exact path put there, the text shown then, and the box's
// text as last followed with one mark per UTF-16 unit.
const held = new WeakMap();
const followed = new WeakSet();

// The marks of `exact` as drawn by wellFormed: a lone surrogate became one
// U+FFFD, a stand-in; everything else is as put.
export function marksOf(exact) {
  const shown = wellFormed(exact);
  const marks = [];
  for (let i = 0; i < exact.length; i++) {
    marks.push(shown[i] === '\uFFFD' && exact[i] !== '\uFFFD' ? STAND_IN : PUT);
  }
  return marks;
}

// The marks after an edit from `before` to `after`, the caret at `caret`
// once it is made and, when known, the selection's start just before it
// (an edit replaces one stretch and leaves the caret at the end of what it
// inserted). What lies before and after the stretch keeps its marks; what
// was inserted is typed. Without a fitting selection, the stretch is what
// differs, held to end at the caret.
export function marksAfterEdit(marks, before, after, caret, selStart) {
  const c = Number.isInteger(caret) && caret >= 0 && caret <= after.length ? caret : after.length;
  let start = Number.isInteger(selStart) ? Math.min(selStart, c) : -1;
  let removed = start >= 0 ? before.length - after.length + (c - start) : -1;
  const fits = start >= 0 && removed >= 0 && start + removed <= before.length
    && before.slice(0, start) === after.slice(0, start) && before.slice(start + removed) === after.slice(c);
  if (!fits) {
    start = 0;
    const most = Math.min(before.length, after.length, c);
    while (start < most && before[start] === after[start]) start++;
    let tail = 0;
    const tailMost = Math.min(before.length - start, after.length - Math.max(c, start));
    while (tail < tailMost && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail++;
    removed = before.length - start - tail;
    return [...marks.slice(0, start), ...Array(after.length - tail - start).fill(TYPED), ...marks.slice(start + removed)];
  }
  return [...marks.slice(0, start), ...Array(c - start).fill(TYPED), ...marks.slice(start + removed)];
}

// Brings the marks up to the box's text: an edit the events did not show
// (a script's write) is taken as typed where it differs. An edit the events
// showed counts even when it gave the same text (the text shown, typed over
// itself, is typed).
function sync(box, h, selStart) {
  if (box.value === h.value && selStart === null) return;
  const caret = typeof box.selectionEnd === 'number' ? box.selectionEnd : box.value.length;
  h.marks = marksAfterEdit(h.marks, h.value, box.value, caret, selStart);
  h.value = box.value;
}

// Follows the user's edits of `box`: the selection just before each one,
// then the edit itself, ahead of every other listener of the box.
function follow(box) {
  if (followed.has(box)) return;
  followed.add(box);
  const doc = box.ownerDocument;
  let selStart = null;
  doc.addEventListener('beforeinput', (e) => {
    if (e.target !== box) return;
    const h = held.get(box);
    if (h) sync(box, h, null);
    selStart = typeof box.selectionStart === 'number' ? box.selectionStart : null;
  }, true);
  doc.addEventListener('input', (e) => {
    if (e.target !== box) return;
    const h = held.get(box);
    if (h) sync(box, h, selStart);
    selStart = null;
  }, true);
}

// Every writer of a path into the scan box goes through here.
export function putScanPath(box, path) {
  if (!box) return;
  const exact = String(path ?? '');
  box.value = wellFormed(exact);
  // An input keeps its text on one line: the line breaks it dropped were
  // never drawn. Should it have changed more, every U+FFFD counts as drawn.
  let marks = marksOf(exact);
  if (box.value !== wellFormed(exact)) {
    marks = marks.filter((_, i) => exact[i] !== '\n' && exact[i] !== '\r');
    const text = box.value;
    if (marks.length !== text.length) marks = Array.from({ length: text.length }, (_, i) => (text[i] === '\uFFFD' ? STAND_IN : PUT));
  }
  held.set(box, { path: exact, shown: box.value, value: box.value, marks });
  follow(box);
}

function state(box) {
  const h = box ? held.get(box) : undefined;
  if (h) sync(box, h, null);
  return h;
}

// The exact path put there while the box shows it as it was put, with no
// character of it typed over by a U+FFFD.
function heldPath(box, h) {
  if (!h || box.value !== h.shown) return null;
  const typedStandIn = h.marks.some((m, i) => m === TYPED && h.value[i] === '\uFFFD');
  return typedStandIn ? null : h.path;
}

// True when the box holds typed text with a stand-in drawn for bytes that
// cannot be typed.
export function scanBoxUntypable(box) {
  const h = state(box);
  return !!h && heldPath(box, h) === null && h.marks.includes(STAND_IN);
}

// The paths the Scan button scans: the one exact path put there, or the
// typed text's paths; none, with `untypable`, for typed text that holds a
// stand-in.
export function scanBoxPaths(box) {
  const h = state(box);
  const exact = heldPath(box, h);
  if (exact !== null) return { path: exact, queue: [] };
  if (scanBoxUntypable(box)) return { path: '', queue: [], untypable: true };
  return parseScanPaths(box ? box.value : '');
}

// The one folder the box names, for readers other than the Scan button:
// the exact path put there, else the typed text trimmed; "" for typed text
// that holds a stand-in (scanBoxUntypable tells it apart from an empty box).
export function scanBoxPath(box) {
  const h = state(box);
  const exact = heldPath(box, h);
  if (exact !== null) return exact;
  if (scanBoxUntypable(box)) return '';
  return String(box?.value ?? '').trim();
}
