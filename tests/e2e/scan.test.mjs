// End to end: a scan started from the toolbar of the real program, then the
// tree, the diagram, the largest-files table and a cancelled scan.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, truncate } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, makeBusyTree, holdOpening, openPrivateWindow } from './harness.mjs';

const MiB = 1024 * 1024;
// The fixture: sparse files, so sizes cost no disk space.
const FILES = [
  ['big/video.mp4', 3 * MiB],
  ['big/notes.txt', 1000],
  ['docs/report.pdf', 1.5 * MiB],
  ['top.log', 200000],
];
const EMPTY_DIR = 'empty';
// A folder of many folders, so that the card has counts to show while its
// walk is held.
const BUSY_DIRS = 4000;

let env;
let root;
let fixture;
let busy;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

const text = (id) => inPage(`(id) => document.getElementById(id).textContent`, id);

// The tree rows as the user sees them, top to bottom.
const treeRows = () => inPage(`() => [...document.querySelectorAll('#tree-scroll .tree-row')]
  .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
  .map((r) => ['node-name', 'node-size', 'node-files', 'node-dirs']
    .map((c) => (r.querySelector('.' + c) || {}).textContent))`);

async function makeFixture() {
  fixture = path.join(root, 'fixture');
  for (const [rel, size] of FILES) {
    await mkdir(path.dirname(path.join(fixture, rel)), { recursive: true });
    await writeFile(path.join(fixture, rel), '');
    await truncate(path.join(fixture, rel), size);
  }
  await mkdir(path.join(fixture, EMPTY_DIR));
  busy = path.join(root, 'busy');
  await makeBusyTree(busy, BUSY_DIRS);
}

async function scanFromToolbar(target) {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(target);
  await session.findElement(By.id('btn-scan')).click();
}

const scanIdle = () => inPage(`() => window.app && window.app.state && !window.app.state.isScanning`);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true },
    prepare: async (home) => {
      ({ root, env } = home);
      // A returning user: the first-start tip does not cover the toolbar.
      await makeFixture();
    },
    booted: `() => !!(window.__treeView && window.__diagram && window.app && window.app.state)`,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

test('a scan from the toolbar fills the tree with the root and its children', async () => {
  await scanFromToolbar(fixture);
  // The rebuild writes the row count; the free space of the volume may follow.
  const status = await waitFor('the tree status after the scan', async () => {
    const s = await text('tree-status');
    return (await scanIdle()) && s.startsWith('5 items visible') && s;
  });
  assert.match(status, /^5 items visible( · Free: \d+(\.\d+)? [KMGTP]?B( \/ \d+(\.\d+)? [KMGTP]?B)?)?$/);
  assert.equal(await text('node-count'), '5 shown');
  const rows = await treeRows();
  assert.equal(rows.length, 5);
  // The root first, then its children by size, largest first.
  // A folder counts itself among its folders.
  assert.deepEqual(rows[0].slice(1), ['4.69 MB', '4', '4']);
  assert.deepEqual(rows.slice(1), [
    ['big', '3.00 MB', '2', '1'],
    ['docs', '1.50 MB', '1', '1'],
    ['top.log', '195.31 KB', '—', '—'],
    ['empty', '0 B', '0', '1'],
  ]);
  assert.equal(await session.findElement(By.id('btn-export')).isEnabled(), true);
});

test('a click on a new column sorts it descending, a second click ascending', async () => {
  const header = (col) => session.findElement(By.css(`#tree-header .tree-col-sort[data-col="${col}"]`));
  const marks = () => inPage(`() => [...document.querySelectorAll('#tree-header .tree-col-sort')]
    .filter((c) => c.getAttribute('aria-sort') !== 'none').map((c) => [c.dataset.col, c.className.match(/sort-(desc|asc)/)[0], c.getAttribute('aria-sort')])`);
  const names = async () => (await treeRows()).slice(1).map((r) => r[0]);
  const cases = [
    ['name', ['name', 'sort-desc', 'descending'], ['top.log', 'empty', 'docs', 'big']],
    ['name', ['name', 'sort-asc', 'ascending'], ['big', 'docs', 'empty', 'top.log']],
    ['size', ['size', 'sort-desc', 'descending'], ['big', 'docs', 'top.log', 'empty']],
  ];
  for (const [col, mark, order] of cases) {
    await header(col).click();
    const got = await waitFor(`rows sorted by ${col}`, async () => {
      const n = await names();
      return JSON.stringify(n) === JSON.stringify(order) && n;
    }, 5000).catch(async () => names());
    assert.deepEqual(got, order, `after a click on ${col}`);
    assert.deepEqual(await marks(), [mark]);
  }
});

test('the diagram draws the largest files as pie, tree map and bars; the zoom label follows', async () => {
  // One shape per file; the tree map makes its tiles in its own order.
  const shapes = () => inPage(`() => window.__diagram.hitRegions.map((r) => r.type + ':' + r.path.split('/').pop()).sort()`);
  const files = ['notes.txt', 'report.pdf', 'top.log', 'video.mp4'];
  // The automatic fit after the scan's data is the zoom drawn: the label
  // says it and Fit is the marked zoom button.
  const pie = await waitFor('the pie', async () => ((await shapes()).length === 4) && shapes());
  assert.deepEqual(pie, files.map((f) => 'pie:' + f));
  await waitFor('the label to show the fitted zoom, Fit marked', () => inPage(`() => {
    const marked = [...document.querySelectorAll('.zoom-btn.active')].map((b) => b.dataset.zoom);
    return document.getElementById('zoom-label').textContent === Math.round(window.__diagram._zoom * 100) + '%'
      && marked.includes('fit'); }`));
  for (const mode of ['treemap', 'bar', 'pie']) {
    await session.findElement(By.css(`.diagram-mode[data-mode="${mode}"]`)).click();
    const kind = mode;
    assert.deepEqual(await shapes(), files.map((f) => kind + ':' + f));
    assert.equal(await inPage(`(m) => document.querySelector('.diagram-mode.active').dataset.mode === m
      && !document.getElementById('diagram-container').hidden`, mode), true);
  }
  // The zoom row sits under the drawing's edge; WebDriver's hit test reports
  // it covered, so these two are pressed through the DOM.
  const zoom = (v) => inPage(`(v) => document.querySelector('.zoom-btn[data-zoom="' + v + '"]').click()`, v);
  await zoom('2');
  assert.equal(await text('zoom-label'), '200%');
  assert.equal(await inPage(`() => document.querySelector('.zoom-btn.active').dataset.zoom`), '2');
  // Fit asks for the fitted zoom, which the label then shows (the fit may be
  // taken again once the drawing area has settled; the label follows it).
  await zoom('fit');
  const fitted = await waitFor('the label to show the fitted zoom', async () => {
    const [z, label] = await inPage(`() => [window.__diagram._zoom, document.getElementById('zoom-label').textContent]`);
    return label === Math.round(z * 100) + '%' && z;
  });
  assert.ok(fitted > 0.05 && fitted < 2, String(fitted));
});

test('the largest-files table lists the files by size with their paths', async () => {
  const rows = await inPage(`() => [...document.querySelectorAll('#topfiles-body tr')]
    .map((r) => [r.querySelector('.tf-num').textContent, r.querySelector('.tf-path').textContent, r.querySelector('.tf-size').textContent])`);
  assert.deepEqual(rows, [
    ['1', path.join(fixture, 'big/video.mp4'), '3.00 MB'],
    ['2', path.join(fixture, 'docs/report.pdf'), '1.50 MB'],
    ['3', path.join(fixture, 'top.log'), '195.31 KB'],
    ['4', path.join(fixture, 'big/notes.txt'), '1000 B'],
  ]);
});

// A scan of an empty folder: the window says once that there is nothing,
// and one zoom button is marked.
test('after a scan of an empty folder one line says to scan, and one zoom button is marked', async () => {
  await inPage(`() => {
    const proto = CanvasRenderingContext2D.prototype;
    if (proto.__written) return;
    const fill = proto.fillText;
    window.__written = [];
    proto.__written = true;
    proto.fillText = function (text, ...rest) { window.__written.push(String(text)); return fill.call(this, text, ...rest); };
  }`);
  await scanFromToolbar(path.join(fixture, EMPTY_DIR));
  const seen = await waitFor('the empty folder shown', async () => (await scanIdle()) && inPage(`() => {
    const rows = document.querySelectorAll('#tree-scroll .tree-row').length;
    const drawn = window.__written.slice(-20);
    if (rows !== 1 || !drawn.length) return null;
    return { page: document.body.innerText, drawn, marked: [...document.querySelectorAll('.zoom-btn.active')].map((b) => b.dataset.zoom) };
  }`));
  const lines = [...seen.page.split('\n'), ...new Set(seen.drawn)].filter((l) => /run a scan first/i.test(l));
  assert.equal(lines.length, 1, JSON.stringify(lines));
  assert.equal(seen.marked.length, 1, JSON.stringify(seen.marked));
});

test('a cancel during a running scan shows the partial-results message', async (t) => {
  // The walk stops at one folder deep in the tree until the cancel has been
  // pressed, so the scan is still running when it arrives.
  const gate = await holdOpening(path.join(busy, 'g7', 'd7'));
  if (gate.refused) return t.skip(gate.refused);
  try {
    await scanFromToolbar(busy);
    await waitFor('the walk to reach the held folder', async () => gate.heldBy() !== null);
    // The card shows this scan, not the one before it.
    await waitFor('the card to show the running scan', async () => (await inPage(`(p) => {
      const card = document.getElementById('progress-overlay');
      return getComputedStyle(card).display !== 'none' && window.app.state.isScanning
        && document.getElementById('progress-path').textContent.includes(p);
    }`, busy)));
    // The card covers the toolbar: its own Cancel is the one in reach.
    await session.findElement(By.id('progress-cancel')).click();
    assert.equal(await text('progress-status'), 'Cancelling…');
    gate.release();
    const status = await waitFor('the cancelled scan to end', async () => (await scanIdle()) && text('tree-status'));
    assert.match(status, /^Scan was cancelled - results are partial/);
    assert.equal(await session.findElement(By.id('btn-scan')).isEnabled(), true);
    assert.equal(await session.findElement(By.id('btn-cancel')).isEnabled(), false);
  } finally {
    gate.close();
  }
});
