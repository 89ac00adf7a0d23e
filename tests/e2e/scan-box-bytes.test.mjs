// End to end: a folder whose name is not UTF-8, picked from the scan
// history, beside its look-alike (the same name with a real U+FFFD). A key
// typed into the scan box and erased again leaves the box as it was, and
// Scan scans the folder picked, not the look-alike; the star bookmarks the
// folder picked by its exact bytes; an edit that keeps the drawn U+FFFD
// scans and bookmarks nothing and says why; the look-alike's name typed
// whole is the look-alike.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

let root;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
// The folder "T", 0xE9, "l" as the page is given its path, and its look-alikes in UTF-8.
const exactName = 'T\udce9l';
const lookAlike = 'T\uFFFDl';
const exactBytes = () => Buffer.concat([Buffer.from(root + '/T'), Buffer.from([0xe9]), Buffer.from('l')]);

// The names of the scanned folder's files, once a scan other than `before` has ended.
const scannedAfter = (before) => waitFor('a new scan to end', () => inPage(`() => {
  const s = window.app.state;
  if (s.isScanning || !s.currentScanId || s.currentScanId === ${JSON.stringify(before)}) return null;
  const rows = [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].map((n) => n.textContent);
  return rows.length > 1 ? { id: s.currentScanId, rows } : null;
}`));

before(async () => {
  program = await openPrivateWindow({
    settings: ({ root: r }) => ({ tips_dismissed: true, scan_history: [r + '/' + exactName] }),
    prepare: async (home) => {
      ({ root } = home);
      await mkdir(exactBytes());
      await writeFile(Buffer.concat([exactBytes(), Buffer.from('/exact.txt')]), 'e');
      await mkdir(path.join(root, lookAlike));
      await writeFile(path.join(root, lookAlike, 'look-alike.txt'), 'l');
      await mkdir(path.join(root, lookAlike + 'x'));
      await writeFile(path.join(root, lookAlike + 'x', 'other.txt'), 'o');
    },
    booted: `() => !!(window.app && window.app.state && window.__treeView && document.querySelector('#start-history .history-item'))`,
  });
  ({ session } = program);
});

after(() => program?.close());

test('a key typed and erased leaves the picked folder as the one scanned', async () => {
  await session.findElement(By.css('#start-history .history-item')).click();
  const first = await scannedAfter(null);
  assert.ok(first.rows.includes('exact.txt'), JSON.stringify(first.rows));

  const box = await session.findElement(By.id('scan-path'));
  assert.equal(await box.getAttribute('value'), root + '/' + lookAlike);
  await box.sendKeys(Key.END, 'x');
  await box.sendKeys(Key.BACK_SPACE);
  assert.equal(await box.getAttribute('value'), root + '/' + lookAlike);
  await session.findElement(By.id('btn-scan')).click();
  const second = await scannedAfter(first.id);
  assert.ok(second.rows.includes('exact.txt'), JSON.stringify(second.rows));
  assert.ok(!second.rows.includes('look-alike.txt'), JSON.stringify(second.rows));
});

test('the star bookmarks the folder scanned, by its exact bytes', async () => {
  const box = await session.findElement(By.id('scan-path'));
  assert.equal(await box.getAttribute('value'), root + '/' + lookAlike);
  await session.findElement(By.id('btn-fav')).click();
  await waitFor('the favourite dialog', () => inPage(`() => !!document.getElementById('fav-save')`));
  await session.findElement(By.id('fav-save')).click();
  await waitFor('the star to fill', async () => (await session.findElement(By.id('btn-fav')).getText()) === '★');
  const stored = await waitFor('the favourite in the settings', () => inPage(`async () => {
    const reply = await window.__VANTOREL__.core.invoke('load_settings', {});
    const list = (reply && reply.data && reply.data.favorites) || [];
    return list.length ? list.map((f) => f.path) : null;
  }`));
  assert.deepEqual(stored, [root + '/' + exactName]);
});

test('an edit that keeps the drawn U+FFFD scans nothing and says why', async () => {
  const before = await inPage(`() => window.app.state.currentScanId`);
  const box = await session.findElement(By.id('scan-path'));
  await box.sendKeys(Key.END, 'x');
  await session.findElement(By.id('btn-scan')).click();
  const told = await waitFor('the toast', () => inPage(`() => {
    const m = [...document.querySelectorAll('.toast .toast-message')].map((e) => e.textContent);
    return m.find((t) => t.includes('cannot be typed')) || null;
  }`));
  assert.equal(told, 'This path holds characters that cannot be typed (shown as \uFFFD). '
    + 'Pick the folder from the recent scans, the favourites or Browse.');
  const state = await inPage(`() => ({ id: window.app.state.currentScanId, scanning: window.app.state.isScanning })`);
  assert.deepEqual(state, { id: before, scanning: false });

  // The star names no folder either: it says so, and bookmarks nothing.
  const untypableToasts = () => inPage(`() => [...document.querySelectorAll('.toast .toast-message')].filter((e) => e.textContent.includes('cannot be typed')).length`);
  const toldBefore = await untypableToasts();
  await session.findElement(By.id('btn-fav')).click();
  await waitFor('the star to say why', async () => (await untypableToasts()) > toldBefore);
  assert.equal(await inPage(`() => !!document.getElementById('fav-save')`), false);
  assert.deepEqual(await inPage(`async () => (await window.__VANTOREL__.core.invoke('load_settings', {})).data.favorites.map((f) => f.path)`),
    [root + '/' + exactName]);
});

test("the look-alike's name typed whole over the picked folder scans the look-alike", async () => {
  // The picked folder back in the box, as a second start hands a path over.
  const before = await inPage(`() => window.app.state.currentScanId`);
  await inPage(`(p) => { window.__scanPathArg(p); }`, root + '/' + exactName);
  const picked = await scannedAfter(before);
  assert.ok(picked.rows.includes('exact.txt'), JSON.stringify(picked.rows));

  const box = await session.findElement(By.id('scan-path'));
  // Everything selected, then the look-alike's path typed over it.
  await box.sendKeys(Key.chord(Key.CONTROL, 'a'));
  await box.sendKeys(root + '/' + lookAlike);
  assert.equal(await box.getAttribute('value'), root + '/' + lookAlike);
  await session.findElement(By.id('btn-scan')).click();
  const typed = await scannedAfter(picked.id);
  assert.ok(typed.rows.includes('look-alike.txt'), JSON.stringify(typed.rows));
});
