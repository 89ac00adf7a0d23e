// End to end: the views that show the scan's files in the real window:
// a file moved from the largest files asks first (with "Confirm before
// delete" on), leaves the tree, the table and the pie, and offers Undo; the
// zoom row says what the diagram draws after a wheel zoom and a new scan;
// a file named " " shows a file's icon; the largest files' card holds its
// whole table.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, truncate, access } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow, settledToastAction } from './harness.mjs';

const KiB = 1024;
// Four files to move and zoom, and enough more to fill the largest files' table.
const FILES = [['photos/big.iso', 900 * KiB], ['photos/mid.bin', 300 * KiB], ['docs/notes.txt', 100 * KiB], ['top.log', 50 * KiB],
  ['docs/pack.zip', 80 * KiB], ...Array.from({ length: 46 }, (_, k) => [`many/f-${k}.bin`, (k + 1) * KiB])];

let root;
let fixture;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const exists = (p) => access(p).then(() => true, () => false);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, language: 'en', confirm_delete: true },
    prepare: async (home) => {
      ({ root } = home);
      fixture = path.join(root, 'fixture');
      for (const [rel, size] of FILES) {
        await mkdir(path.dirname(path.join(fixture, rel)), { recursive: true });
        await writeFile(path.join(fixture, rel), '');
        await truncate(path.join(fixture, rel), size);
      }
    },
    booted: `() => !!(window.__treeView && window.app && window.app.deletePath)`,
  });
  ({ session } = program);
});

after(() => program?.close());

async function scan(target) {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(target);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan to end', () => inPage(`() => !window.app.state.isScanning && !!window.app.state.currentStats
    && document.querySelectorAll('#topfiles-body .tf-path').length > 1`), 30000);
}

// Where the file shows: the table's rows, the pie's slices, the tree (its
// folder opened by the page itself, which asks the back end for it).
const shownIn = (file) => inPage(`async (file) => {
  const table = [...document.querySelectorAll('#topfiles-body .tf-path')].some((e) => e.textContent === file);
  const pie = window.__diagram.files.some((f) => f.path === file);
  const stats = window.app.state.currentStats.top_files.some((f) => f.path === file);
  await window.__treeView.reveal(file);
  const tree = window.__treeView.selectedIndex !== null && window.__treeView.pathOf(window.__treeView.selectedIndex) === file;
  return { table, pie, stats, tree };
}`, file);

// The extension badge is a small label of its own, coloured by the kind of
// file, and not a second word after the name (nor read out as one).
test('the largest files\' extension badges are styled and coloured by extension', async () => {
  await scan(fixture);
  const badges = await inPage(`() => Object.fromEntries([...document.querySelectorAll('#topfiles-body .file-type-badge')].map((b) => {
    const s = getComputedStyle(b);
    const name = b.closest('.tf-line').querySelector('.tf-path').getBoundingClientRect();
    const box = b.getBoundingClientRect();
    return [b.textContent, { color: s.color, border: s.borderTopColor, radius: parseFloat(s.borderTopLeftRadius),
      padding: parseFloat(s.paddingLeft), upper: s.textTransform, hidden: b.getAttribute('aria-hidden'),
      seen: b.innerText, gap: box.left - name.right }];
  }))`);
  assert.deepEqual(Object.keys(badges).sort(), ['iso', 'log', 'txt', 'zip']);
  for (const [ext, b] of Object.entries(badges)) {
    assert.ok(b.radius > 0 && b.padding > 0, `${ext}: a label, not a bare word: ${JSON.stringify(b)}`);
    assert.equal(b.upper, 'uppercase', ext);
    assert.equal(b.seen, ext.toUpperCase(), ext);
    assert.equal(b.hidden, 'true', `${ext}: not read out after the name`);
    assert.ok(b.gap >= 4, `${ext}: set apart from the name: ${b.gap}`);
    assert.equal(b.border, b.color, ext);
  }
  // Disk images, archives and text each in their own colour.
  assert.equal(new Set([badges.iso.color, badges.zip.color, badges.txt.color]).size, 3, JSON.stringify(badges));
  assert.equal(badges.txt.color, badges.log.color);
});

test('a file moved from the largest files asks first, leaves every view and can be put back', async () => {
  await scan(fixture);
  const big = path.join(fixture, 'photos/big.iso');
  assert.deepEqual(await shownIn(big), { table: true, pie: true, stats: true, tree: true });
  const bin = async () => {
    for (const row of await session.findElements(By.css('#topfiles-body tr'))) {
      const name = await row.findElements(By.css('.tf-path'));
      if (name.length && (await name[0].getAttribute('textContent')) === big) return row.findElement(By.css('.tf-trash'));
    }
    throw new Error('no row for ' + big);
  };
  const question = () => inPage(`() => document.querySelector('.dlg-overlay .dlg-body')?.textContent || null`);

  // "Confirm before delete" is on: the bin asks, and No keeps everything.
  await (await bin()).click();
  assert.ok((await waitFor('the question', question)).includes(big));
  await session.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor('the question gone', async () => (await question()) === null);
  assert.equal(await exists(big), true);
  assert.deepEqual(await shownIn(big), { table: true, pie: true, stats: true, tree: true });

  // Yes: the file goes to the Trash and leaves the table, the pie and the tree.
  await (await bin()).click();
  await waitFor('the question', question);
  await session.findElement(By.css('.dlg-overlay .dlg-btn-primary')).click();
  await waitFor('the file gone from disk', async () => !(await exists(big)));
  await waitFor('the file gone from every view', async () => {
    const seen = await shownIn(big);
    return !seen.table && !seen.pie && !seen.stats && !seen.tree;
  });
  // The same Undo as the tree's puts it back.
  const undo = await settledToastAction(session);
  await undo.click();
  await waitFor('the file back on disk', () => exists(big));
});

test('after a wheel zoom and a new scan the zoom row says what the diagram draws', async () => {
  const canvas = await session.findElement(By.css('#diagram-container canvas'));
  await session.actions().scroll(0, 0, 0, -200, canvas).perform();
  await waitFor('a zoom of the user\'s', () => inPage(`() => window.__diagram._userZoom`));
  await scan(fixture);
  const row = await waitFor('the zoom row to follow the fitted zoom', () => inPage(`() => {
    const d = window.__diagram;
    const label = document.getElementById('zoom-label').textContent;
    const marked = [...document.querySelectorAll('.zoom-btn.active')].map((b) => b.dataset.zoom);
    return !d._userZoom && label === Math.round(d._zoom * 100) + '%' && marked.includes('fit') && { label, marked }; }`));
  assert.ok(row.marked.every((z) => z === 'fit' || Math.abs(Number(z) - Number.parseInt(row.label, 10) / 100) <= 0.01), JSON.stringify(row));
});

test('the largest files\' card holds its table inside its border', async () => {
  await session.manage().window().setRect({ width: 1280, height: 780 });
  await waitFor('a full table', () => inPage(`() => document.querySelectorAll('#topfiles-body tr').length >= 40`));
  const boxes = await waitFor('the card laid out', () => inPage(`() => {
    const card = document.getElementById('topfiles-card').getBoundingClientRect();
    const table = document.getElementById('topfiles-table').getBoundingClientRect();
    return card.height > 0 && { card: [card.top, card.bottom], table: [table.top, table.bottom] }; }`));
  assert.ok(boxes.table[0] >= boxes.card[0] && boxes.table[1] <= boxes.card[1] + 0.5, JSON.stringify(boxes));
});

test('at the least window size the diagram keeps room to draw', async () => {
  for (const lang of ['en', 'de']) {
    await inPage(`async (code) => { await window.I18N.setLocale(code); }`, lang);
    await session.manage().window().setRect({ width: 900, height: 500 });
    const seen = await waitFor(`a 900×500 window (${lang})`, () => inPage(`() => {
      if (window.innerWidth > 900 || window.innerHeight > 500) return null;
      const c = document.getElementById('diagram-container');
      const box = (id) => Math.round(document.getElementById(id).getBoundingClientRect().height);
      return { drawing: c.clientHeight, width: c.clientWidth, panel: box('diagram-panel'), tree: box('tree-panel'),
        rows: document.getElementById('tree-scroll').clientHeight, shapes: window.__diagram.hitRegions.length }; }`));
    const label = lang + ' ' + JSON.stringify(seen);
    assert.ok(seen.drawing >= 100 && seen.shapes > 0, label);
  }
  await inPage(`async () => { await window.I18N.setLocale('en'); }`);
});

// A file named " " in a folder named "x.zip": its path ends in "/ ", which
// read as text looks like a folder's path. The back end lists it as a file,
// and its row shows a file's icon (the shell's, or the emoji), quoted name.
test('a largest file named " " shows a file\'s icon, not a folder\'s', async () => {
  const blank = path.join(root, 'blank');
  await mkdir(path.join(blank, 'x.zip'), { recursive: true });
  await writeFile(path.join(blank, 'x.zip', ' '), '');
  await truncate(path.join(blank, 'x.zip', ' '), 200 * KiB);
  await writeFile(path.join(blank, 'small.txt'), 'x');
  await scan(blank);
  const seen = await waitFor('the row\'s final icon', () => inPage(`(file) => {
    const cache = window.__ICON_CACHE__;
    if (cache.pending.size || !cache.cache.has('__folder__')) return null;
    const row = [...document.querySelectorAll('#topfiles-body tr')].find((r) => r.querySelector('.tf-path').textContent.endsWith('/x.zip/" "'));
    if (!row) return null;
    const icon = row.querySelector('.tf-icon');
    const c = icon.firstElementChild;
    return { icon: c && c.tagName === 'CANVAS' ? c.toDataURL('image/png') : icon.textContent, folder: cache.cache.get('__folder__'),
      sent: window.app.state.currentStats.top_files.some((f) => f.path === file), badge: !!row.querySelector('.file-type-badge') };
  }`, path.join(blank, 'x.zip', ' ')), 30000);
  assert.equal(seen.sent, true, 'the back end\'s path, blank and all');
  assert.notEqual(seen.icon, seen.folder, 'a folder\'s icon');
  assert.notEqual(seen.icon, '📁');
  assert.equal(seen.badge, false, 'no badge of the folder\'s ".zip"');
});
