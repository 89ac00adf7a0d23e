// End to end: files whose names differ only in blanks (" " beside "  ",
// "a.txt " beside "a.txt") read differently wherever a name is drawn: the
// tree row, the Selection card, the breadcrumb, and the diagram's labels and
// legend in each of its drawings. A blank at a name's edge is seen only when
// something visible stands beyond it, so every comparison here is of what
// the eye gets: the rendered text, with the canvas's edge blanks dropped.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow, recordDiagramTexts } from './harness.mjs';

let fixture;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
// Sizes far apart, so each file has its own pie slice, tile and bar, in a known order.
const FILES = [[' ', 40000], ['  ', 30000], ['a.txt ', 20000], ['a.txt', 12000]];
const seen = (text) => String(text).replace(/^\s+|\s+$/gu, '');
const distinct = (list) => new Set(list).size === list.length;

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true },
    prepare: async (home) => {
      fixture = path.join(home.root, 'blanks');
      await mkdir(fixture);
      for (const [name, size] of FILES) await writeFile(path.join(fixture, name), 'x'.repeat(size));
    },
    booted: `() => !!(window.__treeView && window.__diagram && window.app && window.app.state)`,
  });
  ({ session } = program);
  await recordDiagramTexts(session);
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the four files listed', () => inPage(`() => document.querySelectorAll('#tree-scroll .tree-row').length === 5`));
});

after(() => program?.close());

test('the tree row, the Selection card and the breadcrumb draw each name apart', async () => {
  const rows = await session.findElements(By.css('#tree-scroll .tree-row'));
  const shown = { row: [], card: [], crumb: [] };
  // Row 0 is the scanned folder; the files follow, largest first.
  for (let i = 1; i < rows.length; i++) {
    await rows[i].click();
    const now = await waitFor(`row ${i} selected`, () => inPage(`(i) => {
      const row = document.querySelectorAll('#tree-scroll .tree-row')[i];
      if (!row || !row.classList.contains('selected')) return null;
      const last = document.querySelector('#tree-breadcrumb .crumb-seg.last');
      return { row: row.querySelector('.node-name').innerText, card: document.getElementById('sel-name').innerText,
        crumb: last ? last.innerText : null };
    }`, i));
    for (const k of Object.keys(shown)) shown[k].push(now[k]);
  }
  for (const [where, list] of Object.entries(shown)) {
    assert.equal(list.length, FILES.length, where);
    assert.ok(list.every((t) => seen(t) !== ''), `${where} draws a name as nothing: ${JSON.stringify(list)}`);
    assert.ok(distinct(list), `${where} draws two names alike: ${JSON.stringify(list)}`);
  }
});

test('the diagram labels and legend draw each name apart, in every drawing', async () => {
  const drawn = async (mode, font) => {
    await inPage(`() => { window.__drawnTexts = []; }`);
    await session.findElement(By.css(`.diagram-mode[data-mode="${mode}"]`)).click();
    return waitFor(`the ${mode} labels`, async () => {
      const texts = await inPage(`() => window.__drawnTexts`);
      const picked = texts.filter(([, f]) => font.test(f)).map(([t]) => t);
      return picked.length >= FILES.length ? picked : null;
    });
  };
  const pct = /\s+[\d.,]+\s?%$/u;
  // The pie's legend: a name, a blank and its share.
  const legend = (await drawn('pie', /^10px/)).filter((t) => pct.test(t)).map((t) => seen(t.replace(pct, '')));
  const pieLabels = (await drawn('pie', /^bold 10px/)).map(seen);
  const tiles = (await drawn('treemap', /^bold 9px/)).map(seen);
  const bars = (await drawn('bar', /^bold \d+px/)).map((t) => seen(t.replace(pct, '')));
  for (const [where, list] of Object.entries({ legend, pieLabels, tiles, bars })) {
    const last = list.slice(-FILES.length);
    assert.ok(last.every((t) => t !== ''), `${where} draws a name as nothing: ${JSON.stringify(last)}`);
    assert.ok(distinct(last), `${where} draws two names alike: ${JSON.stringify(last)}`);
  }
});
