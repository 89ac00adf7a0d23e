// The scan box keeps the exact path the page put there for as long as it
// shows what was put there, whatever the user typed and erased meanwhile.
// A U+FFFD the user types is that character; one drawn for bytes that are
// not UTF-8 is not, and typed text that still holds it names no folder.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';

installDom('<!doctype html><html><body><input id="scan-path"></body></html>');
const { putScanPath, scanBoxPaths, scanBoxPath, scanBoxUntypable, marksAfterEdit } = await import('../../frontend/js/scan/scan-box.js');

const exact = '/d/T\uDCE9l';
const shown = '/d/T\uFFFDl';

// A box of the document, nothing put into it yet.
const freshBox = () => {
  const box = document.createElement('input');
  document.body.append(box);
  return box;
};

// One edit as the user makes it: the characters from `start` to `end`
// selected, then `text` typed (or pasted) over them, with the events an
// input gives around it.
function edit(box, start, end, text) {
  box.setSelectionRange(start, end);
  box.dispatchEvent(new window.InputEvent('beforeinput', { bubbles: true, cancelable: true, data: text }));
  box.value = box.value.slice(0, start) + text + box.value.slice(end);
  box.setSelectionRange(start + text.length, start + text.length);
  box.dispatchEvent(new window.InputEvent('input', { bubbles: true, data: text }));
}
const typeAt = (box, at, text) => edit(box, at, at, text);
const eraseBefore = (box, at) => edit(box, at - 1, at, '');
const end = (box) => box.value.length;

// What each reader of the box gets.
const reads = (box) => ({ scan: scanBoxPaths(box), folder: scanBoxPath(box), untypable: scanBoxUntypable(box) });
const exactly = (path) => ({ scan: { path, queue: [] }, folder: path, untypable: false });
const nothing = { scan: { path: '', queue: [], untypable: true }, folder: '', untypable: true };

test('each reader gets what the box names after the user\'s edits', () => {
  const cases = [
    // [label, the edits, what the readers get]
    ['nothing typed', () => {}, exactly(exact)],
    ['one key typed and erased', (b) => { typeAt(b, end(b), 'x'); eraseBefore(b, end(b)); }, exactly(exact)],
    ['a letter erased and typed again', (b) => { eraseBefore(b, end(b)); typeAt(b, end(b), 'l'); }, exactly(exact)],
    ['a blank typed inside and erased', (b) => { typeAt(b, 2, ' '); eraseBefore(b, 3); }, exactly(exact)],
    // Text typed whole, even the very text shown, names the folder typed.
    ['the shown text typed over all of it', (b) => edit(b, 0, end(b), shown), exactly(shown)],
    ['the shown text typed key by key', (b) => { edit(b, 0, end(b), ''); for (const ch of shown) typeAt(b, end(b), ch); }, exactly(shown)],
    ['the drawn U+FFFD erased and a typed one put in its place', (b) => { eraseBefore(b, 5); typeAt(b, 4, '\uFFFD'); }, exactly(shown)],
    ['another name typed over all of it', (b) => edit(b, 0, end(b), '/d/Tel'), exactly('/d/Tel')],
    // An edit that keeps the drawn U+FFFD names no folder.
    ['a key added', (b) => typeAt(b, end(b), 'x'), nothing],
    ['the folder above typed over', (b) => edit(b, 0, 3, '/e/'), nothing],
    ['the text cut and the drawn U+FFFD left', (b) => { edit(b, 5, end(b), ''); edit(b, 0, 4, ''); }, nothing],
  ];
  for (const [label, edits, want] of cases) {
    const box = freshBox();
    putScanPath(box, exact);
    edits(box);
    assert.deepEqual(reads(box), want, label);
  }
});

test('typed text is the user\'s: a typed U+FFFD is a character of the name', () => {
  const cases = [
    ['/d/T\uFFFDl', { path: '/d/T\uFFFDl', queue: [] }],
    ['  "/a;/d/T\uFFFDl" ', { path: '/a', queue: ['/d/T\uFFFDl'] }],
    ['', { path: '', queue: [] }],
  ];
  for (const [typed, want] of cases) {
    const box = freshBox();
    typeAt(box, 0, typed);
    assert.deepEqual([scanBoxPaths(box), scanBoxUntypable(box)], [want, false], JSON.stringify(typed));
  }
});

// A change no event showed (a script's write) is taken as typed where it
// differs; the drawn U+FFFD it kept is still drawn.
test('a write with no input event counts as typed where it differs', () => {
  const box = freshBox();
  putScanPath(box, exact);
  box.value = shown + 'x';
  assert.deepEqual(reads(box), nothing);
  box.value = shown;
  assert.deepEqual(reads(box), exactly(exact));
  box.value = '/e';
  assert.deepEqual(reads(box), exactly('/e'));
});

test('a path with a line break, which the box drops, is still the path scanned', () => {
  const box = freshBox();
  putScanPath(box, '/d/a\nb\uDCE9');
  assert.equal(box.value, '/d/ab\uFFFD');
  assert.deepEqual(reads(box), exactly('/d/a\nb\uDCE9'));
  typeAt(box, 1, 'x');
  assert.deepEqual(reads(box), nothing);
});

test('an edit keeps the marks around the stretch it replaced', () => {
  const P = 1;
  const S = 2;
  const T = 0;
  const cases = [
    // [before, marks, after, caret, selection start before the edit, marks after]
    ['ab\uFFFD', [P, P, S], 'abx\uFFFD', 3, 2, [P, P, T, S]],
    ['ab\uFFFD', [P, P, S], 'ab', 2, 3, [P, P]],
    ['ab\uFFFD', [P, P, S], 'ab\uFFFD', 3, 0, [T, T, T]],
    ['aa', [P, S], 'a', 0, 1, [S]],
    ['aa', [P, S], 'a', 1, 2, [P]],
    // No selection known: what differs, held to end at the caret.
    ['ab\uFFFD', [P, P, S], 'abc\uFFFD', 3, null, [P, P, T, S]],
    ['ab\uFFFD', [P, P, S], 'xb\uFFFD', 1, null, [T, P, S]],
  ];
  for (const [before, marks, after, caret, sel, want] of cases) {
    assert.deepEqual(marksAfterEdit(marks, before, after, caret, sel), want, JSON.stringify([before, after, caret, sel]));
  }
});
