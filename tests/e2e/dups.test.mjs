// End to end: the duplicate finder opened with Ctrl+D on a fixture of the
// test's own, under private XDG folders: the result, the kept copy, an empty
// selection, a cancelled search, the move of the copies to the Trash, a
// group left alone because a copy changed after the search, a move made
// before every page of groups was loaded, the thumbnails of pictures
// while further pages arrive, and while the picture decoders are held.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, access, readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, xdotool, windowOf, makeBusyTree, holdOpening, openPrivateWindow, holdDecoders } from './harness.mjs';
import { jpegGrey, pngFilled } from './pictures.mjs';

const TITLE = 'Vantorel 1.0.51';
const CONTENT = 'the same bytes in three files\n';
// Wide enough that a search is still walking when the cancel arrives.
const BUSY_DIRS = 4000;
// More groups than one page of results (100).
const PAGED_GROUPS = 105;
// Pairs of JPEGs and pairs of PNGs: more groups than two pages.
const PICTURE_PAIRS = 110;
// Pairs of pictures shown while the decoders are held, and for how long.
const HELD_PAIRS = 11;
const HOLD_MS = 7000;

let env;
let root;
let fixture;
let stale;
let paged;
let busy;
let pictures;
let held;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const text = (id) => inPage(`(id) => { const e = document.getElementById(id); return e ? e.textContent : null; }`, id);
const shown = (id) => inPage(`(id) => { const e = document.getElementById(id); return !!e && e.style.display !== 'none' && e.style.display !== ''; }`, id);

async function makeFixtures() {
  fixture = path.join(root, 'fixture');
  await mkdir(path.join(fixture, 'sub'), { recursive: true });
  for (const rel of ['a.txt', 'b.txt', 'sub/c.txt']) await writeFile(path.join(fixture, rel), CONTENT);
  await writeFile(path.join(fixture, 'other.txt'), 'something else entirely, same length!');
  stale = path.join(root, 'stale');
  await mkdir(stale, { recursive: true });
  for (const name of ['x1.txt', 'x2.txt']) await writeFile(path.join(stale, name), CONTENT);
  paged = path.join(root, 'paged');
  for (const copy of ['one', 'two']) await mkdir(path.join(paged, copy), { recursive: true });
  for (let g = 0; g < PAGED_GROUPS; g++)
    for (const copy of ['one', 'two']) await writeFile(path.join(paged, copy, `g${g}.txt`), `group ${g} `.repeat(g + 1));
  busy = path.join(root, 'busy');
  await makeBusyTree(busy, BUSY_DIRS);
  pictures = path.join(root, 'pictures');
  for (const copy of ['one', 'two']) await mkdir(path.join(pictures, copy), { recursive: true });
  for (let i = 0; i < PICTURE_PAIRS; i++) {
    const jpeg = jpegGrey(16, 16, `photo ${i}`);
    const png = pngFilled(8, 8, [i, 255 - i, 90]);
    for (const copy of ['one', 'two']) {
      await writeFile(path.join(pictures, copy, `p${i}.jpg`), jpeg);
      await writeFile(path.join(pictures, copy, `p${i}.png`), png);
    }
  }
  held = path.join(root, 'held');
  for (const copy of ['one', 'two']) await mkdir(path.join(held, copy), { recursive: true });
  // Photos of a few million pixels: a decoder takes a while over each, so
  // the hold meets every one at work.
  for (let i = 0; i < HELD_PAIRS; i++) {
    const picture = pngFilled(2000, 1500, [20 * i, 90, 200 - 10 * i]);
    for (const copy of ['one', 'two']) await writeFile(path.join(held, copy, `h${i}.png`), picture);
  }
}

// Puts `folder` into the scan box and presses Ctrl+D in the window.
async function findDuplicatesOf(folder) {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(folder);
  await inPage(`() => document.activeElement && document.activeElement.blur()`);
  const id = await windowOf(program, `^${TITLE}$`);
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+d');
}

const tickStates = () => inPage(`() => [...document.querySelectorAll('#dup-groups-list .dup-group-card')].map((card) =>
  [...card.querySelectorAll('.dup-file-row')].map((r) => [r.querySelector('.dup-path').textContent, r.querySelector('.dup-file-check').checked]))`);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, confirm_delete: false },
    prepare: async (home) => {
      ({ root, env } = home);
      await makeFixtures();
    },
    booted: `() => !!(window.__dupScanner && window.app && window.app.state)`,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

test('Ctrl+D finds the three copies; the first is kept, unticked', async () => {
  await findDuplicatesOf(fixture);
  const summary = await waitFor('the duplicate summary', async () => (await shown('dup-results-panel')) && text('dup-summary'));
  assert.equal(summary, `1 group · ${2 * CONTENT.length} B reclaimable`);
  const rows = (await tickStates())[0];
  assert.deepEqual(rows.map(([p]) => p).sort(), ['a.txt', 'b.txt', 'sub/c.txt'].map((r) => path.join(fixture, r)));
  assert.deepEqual(rows.map(([, ticked]) => ticked), [false, true, true]);
  assert.equal(await text('dup-selected-count'), '2');
});

test('Select None, then Move: "No files selected." and nothing moves', async () => {
  await session.findElement(By.id('dup-select-none')).click();
  await session.findElement(By.id('dup-delete-btn')).click();
  const message = await waitFor('the alert', () => inPage(`() => { const d = document.querySelector('.dlg-overlay .dlg-body'); return d && d.textContent; }`));
  assert.equal(message, 'No files selected.');
  await session.findElement(By.css('.dlg-overlay .dlg-btn-primary')).click();
  for (const rel of ['a.txt', 'b.txt', 'sub/c.txt']) await access(path.join(fixture, rel));
  await session.findElement(By.id('dup-select-all')).click();
  assert.deepEqual((await tickStates())[0].map(([, ticked]) => ticked), [false, true, true]);
});

// Waits for the line that tells how the moves went.
const moveResult = () => waitFor('the end of the moves', async () => {
  const s = (await shown('dup-move-result')) && await text('dup-move-result');
  return /^(✅|⚠)/.test(s || '') && s;
});

test('Move Selected sends the copies to the Trash, keeps the first, and the moved rows go', async () => {
  const rows = (await tickStates())[0];
  await session.findElement(By.id('dup-delete-btn')).click();
  const question = await waitFor('the one question for the batch',
    () => inPage(`() => { const d = document.querySelector('.dlg-overlay .dlg-body'); return d && d.textContent; }`));
  assert.equal(question, `Move 2 files (${2 * CONTENT.length} B) to Trash?`);
  await session.findElement(By.css('.dlg-overlay .dlg-btn-primary')).click();
  assert.equal(await moveResult(), '✅ 2 files moved to Trash');
  await access(rows[0][0]);
  for (const [p] of rows.slice(1)) await assert.rejects(access(p));
  const trashed = await readdir(path.join(env.XDG_DATA_HOME, 'Trash', 'files'));
  assert.deepEqual(trashed.sort(), rows.slice(1).map(([p]) => path.basename(p)).sort());
  // The group kept one copy: it leaves the list.
  assert.deepEqual(await tickStates(), []);
  assert.equal(await text('dup-summary'), '0 groups · 0 B reclaimable');
});

test('a copy changed after the search is not moved; the result says why', async () => {
  await session.findElement(By.id('dup-close-results')).click();
  await findDuplicatesOf(stale);
  const rows = await waitFor('the stale fixture\'s group', async () => {
    const groups = (await shown('dup-results-panel')) && await tickStates();
    return groups && groups.length === 1 && groups[0];
  });
  const changed = 'the same length, other bytes!\n';
  assert.equal(changed.length, CONTENT.length);
  await writeFile(rows[1][0], changed);
  const before = await readdir(path.join(env.XDG_DATA_HOME, 'Trash', 'files'));
  await session.findElement(By.id('dup-delete-btn')).click();
  await waitFor('the question', () => inPage(`() => !!document.querySelector('.dlg-overlay .dlg-btn-primary')`));
  await session.findElement(By.css('.dlg-overlay .dlg-btn-primary')).click();
  assert.equal(await moveResult(), '⚠ 0 files moved to Trash · 1 group skipped: a copy changed since the search');
  assert.equal(await readFile(rows[0][0], 'utf8'), CONTENT);
  assert.equal(await readFile(rows[1][0], 'utf8'), changed);
  assert.deepEqual(await readdir(path.join(env.XDG_DATA_HOME, 'Trash', 'files')), before);
  assert.equal((await tickStates()).length, 1, 'the group stays listed');
});

// Moving the first page's copies without Load more: the groups not yet
// shown follow, and can be moved in turn; each group keeps its first copy.
test('a move before every page is loaded leaves the rest shown and movable', async () => {
  await session.findElement(By.id('dup-close-results')).click();
  await findDuplicatesOf(paged);
  await waitFor('the first page of groups', async () => (await shown('dup-results-panel')) && (await tickStates()).length === 100);
  assert.match(await text('dup-summary'), new RegExp(`^${PAGED_GROUPS} groups · `));
  assert.equal(await inPage(`() => !!document.querySelector('#dup-groups-list .dup-load-more')`), true);
  const moveAndConfirm = async () => {
    await session.findElement(By.id('dup-delete-btn')).click();
    await waitFor('the question', () => inPage(`() => !!document.querySelector('.dlg-overlay .dlg-btn-primary')`));
    await session.findElement(By.css('.dlg-overlay .dlg-btn-primary')).click();
  };
  await moveAndConfirm();
  assert.equal(await moveResult(), '✅ 100 files moved to Trash');
  const rest = await waitFor('the remaining groups', async () => {
    const groups = await tickStates();
    return groups.length === PAGED_GROUPS - 100 && groups;
  });
  assert.equal(await inPage(`() => !!document.querySelector('#dup-groups-list .dup-empty')`), false);
  assert.match(await text('dup-summary'), new RegExp(`^${PAGED_GROUPS - 100} groups · `));
  for (const rows of rest) assert.deepEqual(rows.map(([, ticked]) => ticked), [false, true]);

  await moveAndConfirm();
  await waitFor('the second move', async () => (await text('dup-move-result')) === `✅ ${PAGED_GROUPS - 100} files moved to Trash`);
  for (let g = 0; g < PAGED_GROUPS; g++) {
    await access(path.join(paged, 'one', `g${g}.txt`));
    await assert.rejects(access(path.join(paged, 'two', `g${g}.txt`)));
  }
});

// Load more clicked as soon as it shows, twice: the rows are drawn again
// while the thumbnails of the rows before are still being made, and each
// answer must reach the row shown for its path.
test('after Load more twice quickly every thumbnail shows a picture or a stand-in', async () => {
  await session.findElement(By.id('dup-close-results')).click();
  await findDuplicatesOf(pictures);
  await waitFor('the first page of groups', async () => (await shown('dup-results-panel')) && (await tickStates()).length === 100);
  for (const groups of [200, 2 * PICTURE_PAIRS]) {
    const more = await waitFor('Load more', async () => {
      for (const b of await session.findElements(By.css('#dup-groups-list .dup-load-more'))) if (await b.isEnabled()) return b;
      return null;
    });
    await more.click();
    await waitFor(`${groups} groups`, async () => (await tickStates()).length === groups);
  }
  const thumbs = `() => [...document.querySelectorAll('#dup-groups-list .dup-thumb')].map((t) =>
    t.getAttribute('src') ? 'picture' : t.classList.contains('dup-thumb-none') ? 'stand-in'
      : t.classList.contains('dup-thumb-later') ? 'later' : 'blank')`;
  let last = [];
  try {
    await waitFor('every thumbnail to settle', async () => {
      last = await inPage(thumbs);
      return last.length === 4 * PICTURE_PAIRS && !last.includes('blank');
    }, 60000);
  } finally {
    const count = (what) => last.filter((x) => x === what).length;
    console.log(`thumbnails: ${count('picture')} pictures, ${count('stand-in')} stand-ins, ${count('later')} asked again, ${count('blank')} blank of ${last.length}`);
  }
});

test('cancelling a search shows its phase-4 result, marked cancelled', async (t) => {
  // The walk stops at one folder deep in the tree until the cancel has been
  // pressed, so the search is still running when it arrives.
  const gate = await holdOpening(path.join(busy, 'g7', 'd7'));
  if (gate.refused) return t.skip(gate.refused);
  try {
    await session.findElement(By.id('dup-close-results')).click();
    await findDuplicatesOf(busy);
    await waitFor('the walk to reach the held folder', async () => gate.heldBy() !== null);
    const cancel = await waitFor('the Cancel button', async () => (await shown('dup-progress-overlay'))
      && session.findElement(By.id('dup-cancel-btn')));
    await cancel.click();
    gate.release();
  } finally {
    gate.close();
  }
  const summary = await waitFor('the cancelled result', async () => (await shown('dup-results-panel')) && text('dup-summary'));
  // Cancelled with groups: the partial summary; without any: only that it
  // was cancelled, never that there are no duplicates.
  assert.match(summary, /^(⚠ Duplicate search cancelled — .* \(partial\)|Duplicate search cancelled)$/);
  assert.equal(await shown('dup-progress-overlay'), false);
  const stats = await inPage(`async () => { const r = await window.__VANTOREL__.core.invoke('get_dup_stats', {});
    const reply = typeof r === 'string' ? JSON.parse(r) : r; return reply.data || reply; }`);
  assert.equal(stats.phase, 4);
});

// The decoders held for 7 s as the panel opens (each stopped as it starts,
// as decoders all at work on other pictures): a preview that could not be
// drawn then is asked again, and every row shows its picture, none saying
// it has no preview.
test('with the decoders held as the panel opens, every row shows its picture', async () => {
  await session.findElement(By.id('dup-close-results')).click();
  const thumbs = `() => [...document.querySelectorAll('#dup-groups-list .dup-thumb')].map((t) =>
    t.getAttribute('src') ? 'picture' : t.getAttribute('data-i18n-title') || 'blank')`;
  const seen = new Set();
  let last = [];
  await findDuplicatesOf(held);
  const hold = holdDecoders(program.pid, HOLD_MS);
  try {
    await waitFor('the held groups', async () => (await shown('dup-results-panel')) && (await tickStates()).length === HELD_PAIRS);
    await waitFor('every row to show its picture', async () => {
      last = await inPage(thumbs);
      for (const state of last) seen.add(state);
      return seen.has('dup.no_preview') || (last.length === 2 * HELD_PAIRS && last.every((x) => x === 'picture'));
    }, 30000);
  } finally {
    console.log(`held thumbnails: ${await hold} decoders stopped; seen ${JSON.stringify([...seen])}; last ${JSON.stringify(last)}`);
  }
  assert.ok(!seen.has('dup.no_preview'), 'a row said it has no preview');
  assert.deepEqual(last, Array(2 * HELD_PAIRS).fill('picture'));
});
