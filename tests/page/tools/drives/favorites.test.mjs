import test from 'node:test';
import assert from 'node:assert/strict';
import { setup, settle } from './support.mjs';
import { normalizeFavorites, defaultLabel } from '../../../../frontend/js/tools/drives/favorites-model.js';

const { initFavorites } = await import('../../../../frontend/js/tools/drives/favorites.js');
const { showStored } = await import('../../../../frontend/js/host/settings-store.js');

const PAGE = `<!doctype html><html><body>
  <input id="scan-path"><button id="btn-fav">☆</button><div id="fav-menu" class="fav-menu"></div>
</body></html>`;

test('stored values become entries: texts get defaults, junk is dropped', () => {
  const now = new Date('2026-01-01T00:00:00.000Z');
  assert.deepEqual(normalizeFavorites(['/home/me/Music/', 5, null, { path: 'C:\\Work', note: 'n' }, { label: 'x' }], now), [
    { path: '/home/me/Music/', label: 'Music', note: '', createdAt: '2026-01-01T00:00:00.000Z' },
    { path: 'C:\\Work', label: 'C:\\Work', note: 'n', createdAt: '2026-01-01T00:00:00.000Z' },
  ]);
  assert.deepEqual(normalizeFavorites({ path: '/x' }, now), []);
  assert.equal(defaultLabel('/'), 'Favorite');
});

async function start(favorites, saved) {
  const env = setup(PAGE, {
    load_settings: { favorites },
    save_settings: (args) => { saved.push(JSON.parse(JSON.stringify(args))); return { success: true }; },
  });
  await initFavorites(env.w, env.doc.getElementById('scan-path'), env.doc.getElementById('btn-fav'));
  return env;
}

test('starring asks for a name; Cancel adds nothing, Save puts the entry first', async () => {
  const saved = [];
  const { doc } = await start(['/old'], saved);
  const box = doc.getElementById('scan-path');
  const star = doc.getElementById('btn-fav');
  box.value = '  /data/photos  ';
  star.click();
  assert.equal(doc.getElementById('fav-label').value, 'photos');
  doc.getElementById('fav-cancel').click();
  await settle();
  assert.equal(saved.length, 0);
  assert.equal(star.textContent, '☆');
  star.click();
  doc.getElementById('fav-label').value = '  Pics ';
  doc.getElementById('fav-note').value = ' holiday ';
  doc.getElementById('fav-save').click();
  await settle();
  assert.equal(star.textContent, '★');
  const list = saved.at(-1).settings.favorites;
  assert.deepEqual(list.map((f) => [f.path, f.label, f.note]), [['/data/photos', 'Pics', 'holiday'], ['/old', 'old', '']]);
  assert.deepEqual(Object.keys(list[0]), ['path', 'label', 'note', 'createdAt']);
  // Starring it again removes it without asking.
  star.click();
  await settle();
  assert.equal(doc.getElementById('fav-label'), null);
  assert.deepEqual(saved.at(-1).settings.favorites.map((f) => f.path), ['/old']);
  assert.equal(star.textContent, '☆');
});

test('paths match exactly: a trailing separator is another entry', async () => {
  const { w, doc } = await start([{ path: '/a/' }], []);
  const box = doc.getElementById('scan-path');
  for (const [text, star] of [['/a', '☆'], ['/a/', '★'], [' /a/ ', '★']]) {
    box.value = text;
    box.dispatchEvent(new w.Event('input'));
    assert.equal(doc.getElementById('btn-fav').textContent, star, text);
  }
});

test('the menu: rows as text, choosing fills the box, removing the last closes it', async () => {
  const saved = [];
  const { w, doc } = await start([{ path: '/x', label: '<b>bold</b>', note: 'n1' }], saved);
  const box = doc.getElementById('scan-path');
  const menu = doc.getElementById('fav-menu');
  box.dispatchEvent(new w.FocusEvent('focus'));
  assert.ok(menu.classList.contains('active'));
  assert.equal(menu.querySelector('b').textContent, '<b>bold</b>');
  assert.equal(menu.querySelector('.fav-note').textContent, 'n1');
  menu.querySelector('.fav-path').click();
  assert.equal(box.value, '/x');
  assert.equal(menu.classList.contains('active'), false);
  box.dispatchEvent(new w.FocusEvent('focus'));
  menu.querySelector('.fav-del').click();
  await settle();
  assert.equal(menu.classList.contains('active'), false);
  assert.equal(menu.textContent, 'No pinned folders yet.');
  assert.deepEqual(saved.at(-1).settings.favorites, []);
  box.dispatchEvent(new w.FocusEvent('focus'));
  assert.equal(menu.classList.contains('active'), false);
});

// A mouse user's click into the box focuses it first and then clicks it:
// the menu the focus opened stays; a click anywhere else closes it.
test('a click into the scan box leaves the menu open; a click elsewhere closes it', async () => {
  const { w, doc } = await start([{ path: '/x', label: 'x', note: '' }], []);
  const box = doc.getElementById('scan-path');
  const menu = doc.getElementById('fav-menu');
  const click = (node) => node.dispatchEvent(new w.MouseEvent('click', { bubbles: true, cancelable: true }));
  box.focus();
  click(box);
  assert.ok(menu.classList.contains('active'), 'open after the click that focused the box');
  click(box);
  assert.ok(menu.classList.contains('active'), 'a second click in the box keeps it');
  click(doc.body);
  assert.equal(menu.classList.contains('active'), false);
});

test('a favourite whose name is not UTF-8 shows its stray byte as a code, one that holds U+FFFD its code, and the star takes off that one', async () => {
  const saved = [];
  const { w, doc } = await start(['/m/T\uDCE9l', '/m/T\uFFFDl'], saved);
  const box = doc.getElementById('scan-path');
  const menu = doc.getElementById('fav-menu');
  box.dispatchEvent(new w.FocusEvent('focus'));
  const rows = [...menu.querySelectorAll('.fav-item')].map((r) => [r.querySelector('.fav-label').textContent, r.querySelector('.fav-path').textContent]);
  assert.deepEqual(rows, [['T\u20390xE9\u203Al', '/m/T\u20390xE9\u203Al'], ['T\u2039U+FFFD\u203Al', '/m/T\u2039U+FFFD\u203Al']]);
  menu.querySelectorAll('.fav-path')[0].click();
  assert.equal(box.value, '/m/T\uFFFDl');
  doc.getElementById('btn-fav').click();
  await settle();
  assert.deepEqual(saved.at(-1).settings.favorites.map((f) => f.path), ['/m/T\uFFFDl']);
});

test('editing keeps the place and the creation time', async () => {
  const saved = [];
  const { w, doc } = await start([{ path: '/a', createdAt: '2020-01-01T00:00:00.000Z' }, '/b'], saved);
  doc.getElementById('scan-path').dispatchEvent(new w.FocusEvent('focus'));
  doc.querySelectorAll('.fav-edit')[0].click();
  doc.getElementById('fav-label').value = 'Renamed';
  doc.getElementById('fav-save').click();
  await settle();
  const list = saved.at(-1).settings.favorites;
  assert.deepEqual(list.map((f) => f.label), ['Renamed', 'b']);
  assert.equal(list[0].createdAt, '2020-01-01T00:00:00.000Z');
});

test('the name dialog by keyboard: Escape cancels and gives the focus back to the star, Enter in the name saves', async () => {
  const saved = [];
  const { w, doc } = await start([], saved);
  const box = doc.getElementById('scan-path');
  const star = doc.getElementById('btn-fav');
  const press = (target, key) => target.dispatchEvent(new w.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  box.value = '/data/music';
  star.focus();
  star.click();
  assert.equal(doc.activeElement, doc.getElementById('fav-label'));
  press(doc.activeElement, 'Escape');
  await settle();
  assert.equal(doc.getElementById('fav-label'), null);
  assert.equal(saved.length, 0);
  assert.equal(doc.activeElement, star);
  star.click();
  doc.getElementById('fav-label').value = 'Tunes';
  press(doc.getElementById('fav-note'), 'Enter');
  assert.ok(doc.getElementById('fav-label'), 'Enter in the note is a new line, not Save');
  press(doc.getElementById('fav-label'), 'Enter');
  await settle();
  assert.equal(doc.getElementById('fav-label'), null);
  assert.deepEqual(saved.at(-1).settings.favorites.map((f) => [f.path, f.label]), [['/data/music', 'Tunes']]);
});

test('a change is made to the list as stored now and saved with the list it was made from', async () => {
  const saved = [];
  const stored = { favorites: ['/old'] };
  const env = setup(PAGE, {
    load_settings: () => JSON.parse(JSON.stringify(stored)),
    save_settings: (args) => { saved.push(JSON.parse(JSON.stringify(args))); return { success: true }; },
  });
  await initFavorites(env.w, env.doc.getElementById('scan-path'), env.doc.getElementById('btn-fav'));
  // Another window adds one after this one has read the list.
  stored.favorites = [{ path: '/theirs', label: 'theirs', note: '', createdAt: '2026-01-01T00:00:00.000Z' }, '/old'];
  const box = env.doc.getElementById('scan-path');
  box.value = '/mine';
  env.doc.getElementById('btn-fav').click();
  env.doc.getElementById('fav-save').click();
  await settle();
  const last = saved.at(-1);
  assert.deepEqual(last.settings.favorites.map((f) => f.path), ['/mine', '/theirs', '/old']);
  assert.deepEqual(last.base, { favorites: stored.favorites });
});

// A favourite added by hand (or by another window) shows once the page hears
// that the settings changed: in the menu, and as the star of the path typed.
test('a favourite stored behind the page shows in the menu and the star', async () => {
  const stored = { favorites: [] };
  const env = setup(PAGE, { load_settings: () => JSON.parse(JSON.stringify(stored)) });
  await initFavorites(env.w, env.doc.getElementById('scan-path'), env.doc.getElementById('btn-fav'));
  const box = env.doc.getElementById('scan-path');
  box.value = '/by/hand';
  box.dispatchEvent(new env.w.Event('input'));
  assert.equal(env.doc.getElementById('btn-fav').textContent, '☆');
  stored.favorites = [{ path: '/by/hand', label: 'Hand', note: '', createdAt: '2026-01-01T00:00:00.000Z' }];
  await showStored(env.w);
  await settle();
  assert.equal(env.doc.getElementById('btn-fav').textContent, '★');
  box.dispatchEvent(new env.w.FocusEvent('focus'));
  assert.deepEqual([...env.doc.querySelectorAll('#fav-menu .fav-label')].map((b) => b.textContent), ['Hand']);
});

// A change whose save fails is not shown as done: the menu and the star show
// the list as stored.
test('a change whose save fails leaves the menu and the star as stored', async () => {
  const orig = console.error;
  console.error = () => {};
  try {
    const stored = { favorites: ['/old'] };
    const env = setup(PAGE, {
      load_settings: () => JSON.parse(JSON.stringify(stored)),
      save_settings: { success: false, error: 'Failed to save settings' },
    });
    await initFavorites(env.w, env.doc.getElementById('scan-path'), env.doc.getElementById('btn-fav'));
    const box = env.doc.getElementById('scan-path');
    box.value = '/old';
    box.dispatchEvent(new env.w.Event('input'));
    env.doc.getElementById('btn-fav').click();
    await settle(10);
    assert.equal(env.doc.getElementById('btn-fav').textContent, '★', 'still a favourite');
    box.dispatchEvent(new env.w.FocusEvent('focus'));
    assert.deepEqual([...env.doc.querySelectorAll('#fav-menu .fav-item')].map((r) => r.dataset.path), ['/old']);
  } finally {
    console.error = orig;
  }
});

// The menu's bold label is drawn as every name is: labels that differ only in
// blanks, tabs or line breaks read apart (a "/" in a label is just a character).
test('labels that differ only in blanks, tabs or line breaks read apart in the menu', async () => {
  const { LOOKALIKES, assertApart } = await import('../../lookalike-names.mjs');
  const labels = [...LOOKALIKES, 'Photos / 2020'];
  const { w, doc } = await start(labels.map((label, i) => ({ path: '/m/f' + i, label })), []);
  doc.getElementById('scan-path').dispatchEvent(new w.FocusEvent('focus'));
  const shown = [...doc.getElementById('fav-menu').querySelectorAll('.fav-item .fav-label')].map((b) => b.textContent);
  assertApart(shown, 'a favourite\'s label', labels);
  assert.equal(shown.at(-1), 'Photos / 2020');
});
