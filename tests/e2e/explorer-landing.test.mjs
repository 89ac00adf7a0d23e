// End to end: a scan's result lands in one step in the real window. The
// first state of the window that holds the result's rows already has their
// final icons (the shell's, painted), the drawn diagram and the columns where
// they stay; nothing arrives or moves a frame later.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

let env;
let root;
let fixture;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, language: 'en' },
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      await mkdir(path.join(fixture, 'photos'), { recursive: true });
      await mkdir(path.join(fixture, 'music'), { recursive: true });
      // Files of several types, so the rows and the largest files need several icons.
      const files = [['notes.txt', 300], ['photos/a.png', 5000], ['music/b.mp3', 4000], ['archive.zip', 2000], ['report.pdf', 1000], ['data.json', 500]];
      for (const [name, size] of files) await writeFile(path.join(fixture, name), 'x'.repeat(size));
    },
    scriptMs: 30000,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

// What the user sees of the result: each row's icon, the largest files'
// icons, whether the diagram is drawn and shown, and where the columns lie.
const LOOK = `() => {
  const iconOf = (el) => {
    const c = el && el.firstElementChild;
    if (c && c.tagName === 'CANVAS') return 'painted';
    if (c && c.tagName === 'IMG') return 'image';
    return 'text:' + (el ? el.textContent : '');
  };
  const rows = [...document.querySelectorAll('#tree-scroll .tree-row[data-index]')];
  const x = (el) => (el ? Math.round(el.getBoundingClientRect().left) + '/' + Math.round(el.getBoundingClientRect().width) : '');
  const canvas = document.querySelector('#diagram-container canvas');
  return {
    rows: rows.map((r) => r.querySelector('.node-name').textContent + ' ' + iconOf(r.querySelector('.icon'))),
    top: [...document.querySelectorAll('#topfiles-body .tf-icon')].map(iconOf),
    diagram: { drawn: (window.__diagram.hitRegions || []).length, opacity: canvas ? getComputedStyle(canvas).opacity : '' },
    header: [...document.querySelectorAll('#tree-header .tree-col-sort')].map(x),
    cells: rows.length ? ['.node-name', '.node-pct', '.node-size', '.node-files', '.node-dirs', '.node-date'].map((s) => x(rows[0].querySelector(s))) : [],
  };
}`;

test('the first result shows its rows with their final icons, the drawn diagram and settled columns at once', async () => {
  await waitFor('the Scan button to be usable', () => inPage(`() => !!document.getElementById('btn-scan') && !document.getElementById('btn-scan').disabled`), 30000, 20);
  // The page asks for the icons of the types it meets most once it has
  // booted (as a user's first click comes seconds after the window shows);
  // the rows then never wait for an icon and still show their final ones.
  await waitFor('the icons asked at start', () => inPage(`() => window.__ICON_CACHE__.cache.has('__folder__') && window.__ICON_CACHE__.pending.size === 0`), 60000);
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, fixture);
  // The window's state at the moment the result's rows first stand in the
  // list, read before anything that runs later could change it.
  await inPage(`() => {
    const look = ${LOOK};
    const list = document.getElementById('tree-scroll');
    const watch = new MutationObserver(() => {
      if (!list.querySelector('.tree-row[data-index]')) return;
      watch.disconnect();
      window.__firstResult = look();
    });
    watch.observe(list, { childList: true, subtree: true });
  }`);
  await session.findElement(By.id('btn-scan')).click();
  const first = await waitFor('the result\'s rows', () => inPage(`() => window.__firstResult || null`), 30000);
  // Settled: no icon still asked for, and two frames in a row alike.
  const settled = await waitFor('the window to settle', () => inPage(`() => new Promise((resolve) => {
    const look = ${LOOK};
    if (window.__ICON_CACHE__.pending.size) { resolve(null); return; }
    const a = JSON.stringify(look());
    requestAnimationFrame(() => requestAnimationFrame(() => resolve(JSON.stringify(look()) === a ? look() : null)));
  })`));
  const both = JSON.stringify({ first, settled });
  assert.ok(first.rows.length >= 3, both);
  assert.ok(settled.rows.some((r) => !r.includes(' text:')), 'the shell\'s icons are there to see: ' + both);
  assert.deepEqual(first.rows, settled.rows, 'each row shows its final icon from its first frame');
  assert.ok(first.top.length >= 5, both);
  assert.deepEqual(first.top, settled.top, 'the largest files show their final icons from their first frame');
  assert.ok(first.diagram.drawn > 0 && first.diagram.opacity === '1', 'the diagram is drawn and shown with the rows: ' + both);
  assert.deepEqual(first.header, settled.header, 'the column header does not move');
  assert.deepEqual(first.cells, settled.cells, 'the row cells do not move');
});
