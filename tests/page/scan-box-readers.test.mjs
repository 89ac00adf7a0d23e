// Every reader of the folder in the scan box reads it the one way: the star
// bookmarks the exact path put there, and with typed text that keeps a
// U+FFFD drawn for bytes that cannot be typed, the star and the duplicate
// finder say why and act on nothing (never on the look-alike the text reads
// as, never on the home folder instead).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeHost, fakeClock, flush } from './document-support.mjs';
import { translateThroughWindow, servicesThroughWindow } from './translator-support.mjs';

translateThroughWindow();
servicesThroughWindow();

const HTML = '<!doctype html><html lang="en-US"><body><input id="scan-path"><button id="btn-fav">☆</button>'
  + '<div id="fav-menu"></div><button id="btn-duplicates" hidden></button></body></html>';
installDom(HTML);
const { putScanPath } = await import('../../frontend/js/scan/scan-box.js');
const { initFavorites } = await import('../../frontend/js/tools/drives/favorites.js');
const { DupScanner } = await import('../../frontend/js/tools/dups/dup-scanner.js');

const exact = '/d/T\uDCE9l';

// The box with the picked folder put there, then typed at its end.
function boxWith(w, typed) {
  const box = w.document.getElementById('scan-path');
  putScanPath(box, exact);
  if (typed) {
    box.setSelectionRange(box.value.length, box.value.length);
    box.dispatchEvent(new w.InputEvent('beforeinput', { bubbles: true, cancelable: true, data: typed }));
    box.value += typed;
    box.dispatchEvent(new w.InputEvent('input', { bubbles: true, data: typed }));
  }
  return box;
}

test('the star bookmarks the exact path, or says why it names no folder', async () => {
  for (const [typed, saved] of [['', [exact]], ['x', null]]) {
    const w = installDom(HTML);
    const toasts = [];
    w.showToast = (text, kind) => toasts.push([text, kind]);
    const calls = fakeHost(w, { load_settings: {}, save_settings: { success: true } });
    boxWith(w, typed);
    await initFavorites(w, w.document.getElementById('scan-path'), w.document.getElementById('btn-fav'));
    w.document.getElementById('btn-fav').click();
    await flush();
    const save = w.document.getElementById('fav-save');
    if (save) save.click();
    await flush();
    const stored = calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args.settings.favorites.map((f) => f.path));
    assert.deepEqual(stored, saved ? [saved] : [], JSON.stringify(typed));
    assert.deepEqual(toasts, saved ? [] : [['toast.untypable_path', 'error']], JSON.stringify(typed));
  }
});

test('the duplicate finder searches the exact path, or says why it names no folder', async () => {
  for (const [typed, searched] of [['', [exact]], ['x', []]]) {
    const w = installDom(HTML);
    const toasts = [];
    w.showToast = (text, kind) => toasts.push([text, kind]);
    const calls = fakeHost(w, { get_home_dir: '/home/u', find_duplicates: { success: false, error: 'stop here' } });
    boxWith(w, typed);
    await new DupScanner(w).open();
    assert.deepEqual(calls.filter((c) => c.cmd === 'find_duplicates').map((c) => c.args.path), searched, JSON.stringify(typed));
    assert.deepEqual(calls.filter((c) => c.cmd === 'get_home_dir'), []);
    assert.deepEqual(toasts.filter(([t]) => t === 'toast.untypable_path').length, searched.length ? 0 : 1);
  }
});

// Out of the box and straight back in (Tab, then a click on it): the menu
// the click opened stays open, however soon after the Tab the click came;
// out of the box for good, it closes.
test('the favourites menu a click opens stays open after a quick way out and back', async () => {
  const w = installDom(HTML);
  const clock = fakeClock(w);
  const fav = { path: '/d/a', label: 'A', note: '', createdAt: '2026-01-01T00:00:00.000Z' };
  fakeHost(w, { load_settings: { favorites: [fav] }, save_settings: { success: true } });
  const box = w.document.getElementById('scan-path');
  await initFavorites(w, box, w.document.getElementById('btn-fav'));
  const menu = w.document.getElementById('fav-menu');
  for (const back of [0, 50, 199]) {
    box.focus();
    assert.equal(menu.classList.contains('active'), true, `opened (back after ${back} ms)`);
    box.blur();
    clock.tick(back);
    box.focus();
    clock.tick(1000);
    assert.equal(menu.classList.contains('active'), true, `back after ${back} ms`);
  }
  box.blur();
  clock.tick(1000);
  assert.equal(menu.classList.contains('active'), false, 'out for good');
  // A click into the box opens the menu whether or not the box gets the
  // focus from it (it may have it already, or the window may not be the
  // active one and the focus come later).
  box.focus();
  w.document.body.click();
  assert.equal(menu.classList.contains('active'), false, 'a click elsewhere closes it');
  box.click();
  assert.equal(menu.classList.contains('active'), true, 'a click into the box opens it');
});
