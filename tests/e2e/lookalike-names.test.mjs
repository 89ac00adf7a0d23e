// Runs with the release program only: it reads what the window draws of names (fonts, styles, a canvas).
// End to end: files whose names differ only in blanks, tabs or line breaks
// read apart where only the window can tell: the forms that stand for a
// tab, a line break or another control character have glyphs in the fonts
// a Debian system installs by default (DejaVu), in the document and on a
// canvas; and the rows of Trash Recovery, of the tree and of the pie's
// legend read apart as the window renders them, its styles applied.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow, recordDiagramTexts } from './harness.mjs';
import { LOOKALIKES, eyeSees, nameBytes } from '../page/lookalike-names.mjs';

let fixture;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
// What the window renders of an element's text (its styles fold blanks),
// without its edges, as the eye reads it: any other blank as a blank, and
// nothing of a character that draws nothing.
const seen = eyeSees;

// Rows of the pie's legend, the largest files first.
const LEGEND_ROWS = 18;

// The names of the tree's rows in list order, as `prop` reads them: the
// list is scrolled through, since it draws only the rows in and near view.
const TREE_NAMES = `async (prop) => {
  const scroll = document.getElementById('tree-scroll');
  const order = window.__treeView.visibleNodes;
  const out = new Array(order.length).fill(null);
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  for (let top = 0; ; top += Math.max(1, Math.floor(scroll.clientHeight / 2))) {
    scroll.scrollTop = top;
    await frame();
    for (const r of scroll.querySelectorAll('.tree-row[data-index]')) out[order.indexOf(Number(r.dataset.index))] = r.querySelector('.node-name')[prop];
    if (scroll.scrollTop + scroll.clientHeight >= scroll.scrollHeight) break;
  }
  scroll.scrollTop = 0;
  return out;
}`;

function assertApart(list, where, names = LOOKALIKES) {
  assert.equal(list.length, names.length, `${where}: ${JSON.stringify(list)}`);
  assert.ok(list.every((t) => seen(t) !== ''), `${where} draws a name as nothing: ${JSON.stringify(list)}`);
  assert.equal(new Set(list.map(seen)).size, list.length, `${where} draws two names alike: ${JSON.stringify(list)}`);
}

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, confirm_delete: false },
    prepare: async (home) => {
      fixture = path.join(home.root, 'looks');
      await mkdir(fixture);
      // Sizes far apart, so each file has its own bar, in a known order.
      for (const [i, name] of LOOKALIKES.entries()) await writeFile(Buffer.concat([Buffer.from(fixture + '/'), nameBytes(name)]), 'x'.repeat(100000 - 3000 * i));
    },
    booted: `() => !!(window.__treeView && window.__diagram && window.app && window.app.initTools)`,
  });
  ({ session } = program);
  await recordDiagramTexts(session);
});

after(() => program?.close());

test('the tree rows and the pie\'s legend draw each look-alike name apart', async () => {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the files listed', () => inPage(`(n) => !window.app.state.isScanning && window.__treeView.visibleNodes.length === n`, LOOKALIKES.length + 1));
  // Row 0 is the scanned folder; the files follow, largest first.
  const rows = (await inPage(TREE_NAMES, 'innerText')).slice(1);
  assertApart(rows, 'the tree');
  // The pie's legend: a row for each of the largest files (the first
  // LEGEND_ROWS of the list), its name, two blanks and its share.
  const pct = /\s+[\d.,]+\s?%$/u;
  const inLegend = LOOKALIKES.slice(0, LEGEND_ROWS);
  const legend = await waitFor('the legend', async () => {
    const texts = await inPage(`() => window.__drawnTexts`);
    const rows = texts.filter(([t, f]) => /^10px/.test(f) && pct.test(t)).map(([t]) => t.replace(pct, ''));
    return rows.length >= inLegend.length ? rows.slice(-inLegend.length) : null;
  });
  assertApart(legend, 'the pie\'s legend', inLegend);
});

// A glyph the fonts lack is drawn as the same empty box (or as nothing)
// whatever the character; one they have is drawn as itself. What stands
// for a tab, a line break, a line separator, another blank or a character
// that draws nothing in the tree's rows must be drawn as itself, on a
// canvas and in the document's font; the pictures of a tab and a line feed
// (U+2409, U+240A) are lacking ones.
test('what stands for a tab, a line break or a separator is drawn with glyphs the fonts have', async () => {
  const rows = (await inPage(TREE_NAMES, 'textContent')).slice(1);
  // Each "a?b" whose middle is not a plain blank: a tab, a line break, a
  // separator, another blank, a character that draws nothing or a byte
  // that is not UTF-8 (and an "é" and a U+FFFD beside those).
  const forms = LOOKALIKES.map((name, i) => (/^a[^ ]b$/u.test(name) ? rows[i].slice(1, -1) : null)).filter((f) => f !== null);
  assert.equal(forms.length, 20, JSON.stringify(rows));
  const chars = [...new Set(forms.join(''))];
  const drawn = await inPage(`(chars) => {
    const canvas = document.createElement('canvas');
    canvas.width = 48;
    canvas.height = 48;
    const ctx = canvas.getContext('2d');
    const pixels = (text, font) => {
      ctx.clearRect(0, 0, 48, 48);
      ctx.font = font;
      ctx.fillStyle = '#000';
      ctx.textBaseline = 'middle';
      ctx.fillText(text, 8, 24);
      const data = ctx.getImageData(0, 0, 48, 48).data;
      let inked = 0;
      let sum = 0;
      for (let i = 3; i < data.length; i += 4) { if (data[i]) inked++; sum = (sum * 31 + data[i]) % 1000000007; }
      return { inked, sum };
    };
    const out = {};
    const rowFont = getComputedStyle(document.querySelector('#tree-scroll .tree-row .node-name')).font.replace(/\\d+(\\.\\d+)?px/, '24px');
    for (const font of ['24px sans-serif', 'bold 24px sans-serif', rowFont]) {
      out[font] = Object.fromEntries([...chars, '\\u2409', '\\u240A'].map((c) => [c, pixels(c, font)]));
    }
    return out;
  }`, chars);
  for (const [font, by] of Object.entries(drawn)) {
    const lacking = by['\u2409'];
    // The check tells a lacking glyph: two the fonts lack look the same.
    assert.deepEqual(by['\u240A'], lacking, `${font}: U+2409 and U+240A are both lacking`);
    for (const c of chars) {
      assert.ok(by[c].inked > 0, `${font}: ${JSON.stringify(c)} draws nothing`);
      assert.notDeepEqual(by[c], lacking, `${font}: ${JSON.stringify(c)} is drawn as the box of a lacking glyph`);
    }
  }
});

// Where the user deletes for good, with the panel's styles (its names do not wrap).
test('Trash Recovery draws each look-alike name apart', async () => {
  for (const name of LOOKALIKES) {
    assert.deepEqual(await inPage(`(p) => window.__VANTOREL__.invoke('delete_path', { path: p })`, path.join(fixture, name)), { success: true });
  }
  await session.findElement(By.id('btn-tools')).click();
  const entry = await waitFor('the Tools menu', async () => {
    const e = await session.findElement(By.css('#tools-menu .tools-item[data-action="trash-recovery"]'));
    return (await e.isDisplayed()) ? e : null;
  });
  await entry.click();
  await waitFor('the Trash listed', () => inPage(`(n) => document.querySelectorAll('#trash-list .trash-item').length === n`, LOOKALIKES.length));
  const names = await inPage(`() => [...document.querySelectorAll('#trash-list .trash-item .trash-name')].map((e) => e.innerText)`);
  assertApart(names, 'Trash Recovery');
});
