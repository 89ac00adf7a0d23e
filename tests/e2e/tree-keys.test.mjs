// End to end: keys pressed in the tree faster than its folders open are all
// taken, in order: Right then Down, 200 times, 15 ms apart, walk down a
// chain of 200 folders to the file at its bottom, while each folder's
// children reach the page 40 ms late. And keys at the speed of a frame,
// sent by the keyboard (xdotool): a Down is painted within 3 frames, in a
// folder of one file as in a long list, and a key held down for 50 rows
// moves the selection 50 rows and stops with the last key the page is given.
// Runs with the release program only: a walk of the page's keys, whose calls
// to the back end the other files make under the sanitizers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow, windowOf, xdotool } from './harness.mjs';

const LEVELS = 200;
const KEY_GAP_MS = 15;
// How much later than the back end a folder's children reach the page, so
// that every folder opens slower than the keys come, on any machine.
const CHILDREN_LATE_MS = 40;
// A list longer than the rows a held key walks.
const WIDE = 150;
const HELD_ROWS = 50;
// The keyboard's usual repeat: one key every 33 ms.
const REPEAT_MS = 33;

let top;
let bottom;
let single;
let wide;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, welcome_dismissed: true },
    prepare: async (home) => {
      top = path.join(home.root, 'deep');
      let dir = top;
      for (let k = 1; k <= LEVELS; k++) dir = path.join(dir, 'level-' + k);
      await mkdir(dir, { recursive: true });
      bottom = path.join(dir, 'bottom.txt');
      await writeFile(bottom, 'the end');
      single = path.join(home.root, 'single');
      await mkdir(single);
      await writeFile(path.join(single, 'only.txt'), 'one file');
      wide = path.join(home.root, 'wide');
      await mkdir(wide);
      for (let k = 0; k < WIDE; k++) await writeFile(path.join(wide, `f${String(k).padStart(3, '0')}.bin`), Buffer.alloc(WIDE - k));
    },
    booted: `() => !!(window.__treeView && window.app && window.app.state)`,
  });
  ({ session } = program);
  await inPage(`(late) => {
    const host = window.__VANTOREL__;
    const real = host.invoke.bind(host);
    window.__childrenAsked = 0;
    host.invoke = (cmd, args) => {
      if (cmd !== 'get_children') return real(cmd, args);
      window.__childrenAsked++;
      return new Promise((resolve) => setTimeout(resolve, late)).then(() => real(cmd, args));
    };
  }`, CHILDREN_LATE_MS);
});

after(() => program?.close());

test('Right and Down, 200 times 15 ms apart, walk down 200 folders', async () => {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(top);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan to end', () => inPage(`() => !window.app.state.isScanning && document.querySelectorAll('#tree-scroll .tree-row').length === 2`), 30000);
  // The first folder's row, picked as a user picks it.
  const index = await inPage(`() => [...document.querySelectorAll('#tree-scroll .tree-row')]
    .find((r) => r.querySelector('.node-name').textContent === 'level-1').dataset.index`);
  const first = await session.findElement(By.css(`#tree-scroll .tree-row[data-index="${index}"]`));
  await first.click();
  let keys = session.actions({ async: true });
  for (let k = 0; k < LEVELS; k++) keys = keys.sendKeys(Key.ARROW_RIGHT).pause(KEY_GAP_MS).sendKeys(Key.ARROW_DOWN).pause(KEY_GAP_MS);
  await keys.perform();
  const reached = () => inPage(`() => { const t = window.__treeView; return t.selectedIndex === null ? null : t.pathOf(t.selectedIndex); }`);
  let last = null;
  await waitFor('the file at the bottom selected', async () => (last = await reached()) === bottom, 30000)
    .catch(() => assert.fail(`the walk stopped ${String(last).split('/level-').length - 1} folders down, at ${path.basename(String(last))}`));
  // Each folder was opened once, each later than the next key came.
  assert.ok(await inPage(`() => window.__childrenAsked`) >= LEVELS, 'every folder was opened');
});

// Scans `dir` and selects its folder's row (the first) with a click, which
// puts the keyboard focus in the list.
async function scanAndPickFirst(dir, rows) {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(dir);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor(`the rows of ${dir}`, () => inPage(`(dir, n) => !window.app.state.isScanning && window.__loader.rootPath === dir
    && window.__treeView.visibleNodes.length === n`, dir, rows), 30000);
  const first = await session.findElement(By.css('#tree-scroll .tree-row[data-index="0"]'));
  await first.click();
  await waitFor('the first row selected', () => inPage(`() => window.__treeView.selectedIndex === 0 && document.activeElement === document.getElementById('tree-scroll')`));
  await xdotool('windowfocus', '--sync', await windowOf(program));
}

// Counts the page's frames (requestAnimationFrame) and notes, per frame,
// the list position of the row drawn selected and, per Down key, the frame
// it came in and the time it came (the page's clock, from 1970).
const PROBE = `() => {
  const probe = { frames: 0, shown: [], keys: [], moves: [] };
  window.__keyProbe = probe;
  const tv = window.__treeView;
  document.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowDown') probe.keys.push({ frame: probe.frames, at: performance.timeOrigin + performance.now() });
  }, true);
  let last = null;
  const tick = () => {
    probe.frames++;
    const row = document.querySelector('#tree-scroll .tree-row.selected');
    const pos = row ? tv.items.indexOf(Number(row.dataset.index)) : -1;
    if (probe.shown.length < 5000) probe.shown.push(pos);
    if (pos !== last) { probe.moves.push({ frame: probe.frames, pos, at: performance.timeOrigin + performance.now() }); last = pos; }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}`;

test('a Down key is painted within 3 frames, in a folder of one file and in a long list', async () => {
  for (const [dir, rows] of [[single, 2], [wide, WIDE + 1]]) {
    await scanAndPickFirst(dir, rows);
    await inPage(PROBE);
    await waitFor('frames counted', () => inPage(`() => window.__keyProbe.frames > 5`));
    // Five presses where the list has the rows, each once the one before is shown.
    for (let k = 1; k <= Math.min(5, rows - 1); k++) {
      await xdotool('key', 'Down');
      const seen = await waitFor('the Down painted', () => inPage(`(pos) => {
        const p = window.__keyProbe;
        const key = p.keys.at(-1);
        const move = key && p.moves.find((m) => m.pos === pos && m.frame > key.frame);
        return move ? { key, move } : null;
      }`, k));
      const frames = seen.move.frame - seen.key.frame;
      assert.ok(frames <= 3, `${path.basename(dir)}: the Down key was painted ${frames} frames after it came (${Math.round(seen.move.at - seen.key.at)} ms)`);
    }
  }
});

test(`a key held for ${HELD_ROWS} rows moves ${HELD_ROWS} rows and stops with the last key`, async () => {
  await scanAndPickFirst(wide, WIDE + 1);
  await inPage(PROBE);
  await waitFor('frames counted', () => inPage(`() => window.__keyProbe.frames > 5`));
  // The keyboard's repeat: a press every 33 ms, as a held key sends them.
  await xdotool('key', '--delay', String(REPEAT_MS), ...Array(HELD_ROWS).fill('Down'));
  const released = Date.now();
  // Done once every key has come and the list has shown the same row for
  // half a second.
  let before = null;
  const moves = await waitFor('the selection to stop', async () => {
    const now = await inPage(`(n) => window.__keyProbe.keys.length >= n ? window.__keyProbe.moves : null`, HELD_ROWS);
    if (!now) return null;
    const steady = before && now.length === before.length;
    before = now;
    return steady ? now : null;
  }, 20000, 500);
  const last = moves.at(-1);
  assert.equal(last.pos, HELD_ROWS, `the selection ended on row ${last.pos}`);
  // It stops with the last key the page was given: within the 3 frames a
  // single press takes, so no keys were queued up behind the drawing. Counted
  // in frames, not milliseconds: on a loaded machine the keys themselves
  // reach the window late, and the frames come slower with them.
  const keys = await inPage(`() => window.__keyProbe.keys`);
  assert.equal(keys.length, HELD_ROWS, `the page was given ${keys.length} Down keys`);
  const frames = last.frame - keys.at(-1).frame;
  assert.ok(frames <= 3, `the selection still moved ${frames} frames after the last key came `
    + `(${Math.round(last.at - keys.at(-1).at)} ms; ${Math.round(last.at - released)} ms after it was sent)`);
  // The Selection card names the row reached.
  await waitFor('the Selection card of the row reached', () => inPage(`() => {
    const t = window.__treeView;
    return document.getElementById('sel-name').textContent === t.loader.getNode(t.selectedIndex).name;
  }`));
});
