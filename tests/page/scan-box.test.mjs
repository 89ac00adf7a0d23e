// The scan box keeps the exact path the page put there for as long as it
// shows what was put there, whatever the user typed and erased meanwhile;
// typed text that still holds a drawn U+FFFD names no folder.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';

installDom('<!doctype html><html><body><input id="scan-path"></body></html>');
const { putScanPath, scanBoxPaths, scanBoxPath } = await import('../../frontend/js/scan/scan-box.js');
let box = document.getElementById('scan-path');

// A box nothing was put into yet.
const freshBox = () => {
  box = document.createElement('input');
  return box;
};

// What a reader of the box asks for between the user's keys: the
// favourites' star reads the box on every key.
const typeThrough = (steps) => {
  for (const text of steps) {
    box.value = text;
    scanBoxPath(box);
  }
};

test('edits that end where they began keep the exact path', () => {
  const exact = '/d/T\uDCE9l';
  const shown = '/d/T\uFFFDl';
  const cases = [
    // [label, the values the box goes through]
    ['one key typed and erased', [shown + 'x', shown]],
    ['the whole text cut and pasted back', ['', shown]],
    ['a key erased and typed again', ['/d/T\uFFFD', '/d/T\uFFFDl']],
    ['another folder typed, then the old text again', ['/e', shown]],
  ];
  for (const [label, steps] of cases) {
    putScanPath(box, exact);
    typeThrough(steps);
    assert.equal(box.value, shown, label);
    assert.deepEqual(scanBoxPaths(box), { path: exact, queue: [] }, label);
    assert.equal(scanBoxPath(box), exact, label);
  }
});

test('typed text that holds a drawn U+FFFD names no folder to scan', () => {
  const cases = [
    // [label, put first or null, typed text, what Scan gets]
    ['the picked name with a key added', '/d/T\uDCE9l', '/d/T\uFFFDlx', { path: '', queue: [], untypable: true }],
    ['a look-alike pasted in', null, '/d/T\uFFFDl', { path: '', queue: [], untypable: true }],
    ['one of several paths', null, '/a;/d/T\uFFFDl', { path: '', queue: [], untypable: true }],
    ['a typed name of plain text', '/d/T\uDCE9l', '/d/Tel', { path: '/d/Tel', queue: [] }],
  ];
  for (const [label, put, typed, scanned] of cases) {
    freshBox();
    if (put !== null) putScanPath(box, put);
    typeThrough([typed]);
    assert.deepEqual(scanBoxPaths(box), scanned, label);
  }
  // Pasted over a box that showed that very text, it is the path put there.
  putScanPath(freshBox(), '/d/T\uDCE9l');
  typeThrough(['', '/d/T\uFFFDl']);
  assert.deepEqual(scanBoxPaths(box), { path: '/d/T\uDCE9l', queue: [] });
});
