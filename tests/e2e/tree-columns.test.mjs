// Runs with the release program only: a walk of the page's layout under the real pointer.
// End to end: the tree's column headings stand over their columns, as the
// window lays them out: with widths stored by a wider window, after real
// drags of the handles (xdotool), after a restart with the widths the drags
// stored, and after Reset View, which gives the columns their first widths.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, privateHome, openWindow, closeWindow, windowsOf, windowGeometry, xdotool } from './harness.mjs';

const COLS = ['name', 'pct', 'size', 'files', 'dirs', 'date'];
// Widths a much wider window stored: wider together than any panel here.
const STORED_WIDE = { name: '1900px', size: '700px', date: '300px' };

let home;
let fixture;
let program;

const inPage = (fnSource, ...args) => inPageValue(program.session, fnSource, ...args);
const settingsFile = () => path.join(home.env.XDG_CONFIG_HOME, 'vantorel', 'settings.json');
const storedWidths = async () => {
  const text = await readFile(settingsFile(), 'utf8').catch(() => '{}');
  try { return (JSON.parse(text).layout || {}).col_widths ?? null; } catch { return undefined; }
};

async function start() {
  program = { ...home, ...(await openWindow(home.env, { booted: `() => !!(window.__treeView && window.app && window.app.initTools)` })) };
  await inPage(`() => {
    window.__moves = [];
    document.addEventListener('mousemove', (e) => { window.__moves.push([e.clientX, e.clientY]); }, true);
  }`);
}

// Ends the program and keeps its home for the next start.
async function stop() {
  const { session, driver, env, pid } = program;
  await closeWindow({ session, driver, env, pid });
  program = null;
}

before(async () => {
  home = await privateHome({
    settings: { tips_dismissed: true, welcome_dismissed: true, confirm_delete: false, layout: { col_widths: STORED_WIDE } },
    prepare: async ({ root }) => {
      fixture = path.join(root, 'cols');
      await mkdir(path.join(fixture, 'folder'), { recursive: true });
      await writeFile(path.join(fixture, 'folder', 'inner.bin'), Buffer.alloc(30000));
      for (const [name, size] of [['big.bin', 90000], ['mid.bin', 9000], ['small.bin', 900]]) await writeFile(path.join(fixture, name), Buffer.alloc(size));
    },
  });
  await start();
});

after(async () => {
  if (program) await stop();
  if (home) await closeWindow({ env: home.env, root: home.root });
});

async function scan() {
  const box = await program.session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await program.session.findElement(By.id('btn-scan')).click();
  await waitFor('the rows', () => inPage(`() => !window.app.state.isScanning && document.querySelectorAll('#tree-scroll .tree-row[data-index]').length >= 5`), 30000);
}

// Each heading's left and right edges, and those of its column in a row:
// for the name column, from the row's left edge to the name's right edge;
// and the right edge of the room the rows have.
const TABLE = `(cols) => {
  const header = document.getElementById('tree-header');
  const scroll = document.getElementById('tree-scroll');
  const row = [...scroll.querySelectorAll('.tree-row[data-index]')].find((r) => r.querySelector('.node-size'));
  const edges = (e) => { const b = e.getBoundingClientRect(); return [Math.round(b.left), Math.round(b.right)]; };
  const out = {};
  for (const col of cols) {
    const heading = edges(header.querySelector('.tree-col-sort[data-col="' + col + '"]'));
    const cells = col === 'name' ? [edges(row)[0], edges(row.querySelector('.node-name'))[1]] : edges(row.querySelector('.node-' + col));
    out[col] = { heading, cells };
  }
  out.room = Math.round(scroll.getBoundingClientRect().left + scroll.clientWidth);
  return out;
}`;

const table = () => inPage(TABLE, COLS);
const width = (t, col) => t[col].heading[1] - t[col].heading[0];

// Every heading over its column (to a pixel) and the table within the
// rows' room: "Modified" never runs past the panel.
function assertOneTable(t, where) {
  const apart = COLS.filter((col) => Math.abs(t[col].heading[0] - t[col].cells[0]) > 1 || Math.abs(t[col].heading[1] - t[col].cells[1]) > 1);
  assert.deepEqual(apart, [], `${where}: headings apart from their columns: ${JSON.stringify(t)}`);
  assert.ok(t.date.heading[1] <= t.room + 1, `${where}: the table runs past the panel: ${JSON.stringify(t)}`);
}

// Where the page's top left corner lies on the screen: the real pointer is
// moved over the window and the page says where it felt it.
async function pageOrigin() {
  for (const id of await windowsOf(program.pid)) {
    const geo = await windowGeometry(id);
    if (!geo) continue;
    const [sx, sy] = [geo.X + Math.round(geo.WIDTH / 2), geo.Y + Math.round(geo.HEIGHT / 2)];
    await inPage(`() => { window.__moves = []; }`);
    await xdotool('mousemove', '--sync', String(sx - 3), String(sy - 3));
    await xdotool('mousemove', '--sync', String(sx), String(sy));
    const felt = await waitFor('the pointer felt in the page', async () => {
      const m = await inPage(`() => window.__moves.slice(-2)`);
      return m.length === 2 && m[1][0] - m[0][0] === 3 && m[1][1] - m[0][1] === 3 ? m[1] : null;
    }, 3000).catch(() => null);
    if (felt) return { x: sx - felt[0], y: sy - felt[1] };
  }
  throw new Error('no window of the program felt the pointer');
}

// Drags the handle of column `col` by `dx` pixels with the real pointer,
// in steps as a hand does.
async function drag(col, dx) {
  const origin = await pageOrigin();
  const at = await inPage(`(col) => {
    const b = document.querySelector('#tree-header .tree-col-sort[data-col="' + col + '"] .col-resize').getBoundingClientRect();
    return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };
  }`, col);
  const to = (x) => xdotool('mousemove', '--sync', String(origin.x + x), String(origin.y + at.y));
  await to(at.x);
  await xdotool('mousedown', '1');
  for (let k = 1; k <= 4; k++) await to(at.x + Math.round((dx * k) / 4));
  await xdotool('mouseup', '1');
}

test('headings stay over their columns: widths of a wider window, drags, a restart, Reset View', async () => {
  await scan();
  // Widths stored by a wider window are held within this panel.
  assertOneTable(await table(), 'widths stored by a wider window');

  // Reset View gives the columns their first widths and forgets the stored ones.
  const first = { pct: 60, size: 80, files: 70, dirs: 70, date: 80 };
  await program.session.findElement(By.id('btn-tools')).click();
  const reset = await waitFor('the Tools menu', async () => {
    const e = await program.session.findElement(By.css('#tools-menu .tools-item[data-action="reset-view"]'));
    return (await e.isDisplayed()) ? e : null;
  });
  await reset.click();
  await waitFor('the stored widths forgotten', async () => (await storedWidths()) === null);
  await scan();
  let t = await table();
  assertOneTable(t, 'after Reset View');
  assert.deepEqual(Object.fromEntries(Object.keys(first).map((c) => [c, width(t, c)])), first, 'the first widths after Reset View');

  // The Name column's handle, 120 px to the left: the columns after it
  // move with their headings.
  const before = t;
  await drag('name', -120);
  t = await waitFor('the Name column narrower', async () => {
    const now = await table();
    return Math.abs(width(now, 'name') - (width(before, 'name') - 120)) <= 2 ? now : null;
  });
  assertOneTable(t, 'after the Name column\'s drag');
  assert.ok(Math.abs(t.size.cells[0] - (before.size.cells[0] - 120)) <= 2, `the sizes moved with their heading: ${JSON.stringify([before.size, t.size])}`);

  // The Size column 40 px wider, then the Name column dragged far to the
  // right: it takes no more than the room left.
  const sizeBefore = width(t, 'size');
  await drag('size', 40);
  t = await waitFor('the Size column wider', async () => {
    const now = await table();
    return Math.abs(width(now, 'size') - (sizeBefore + 40)) <= 2 ? now : null;
  });
  assertOneTable(t, 'after the Size column\'s drag');
  await drag('name', 300);
  t = await waitFor('the Name column up to the panel\'s edge', async () => {
    const now = await table();
    return Math.abs(now.date.heading[1] - now.room) <= 1 ? now : null;
  });
  assertOneTable(t, 'after the Name column was dragged past the room');
  const shown = Object.fromEntries(COLS.map((c) => [c, width(t, c)]));
  const saved = await waitFor('the widths stored', async () => {
    const w = await storedWidths();
    return w && w.name && Math.abs(parseFloat(w.name) - shown.name) <= 1 ? w : null;
  });
  assert.ok(Math.abs(parseFloat(saved.size) - shown.size) <= 1, JSON.stringify({ saved, shown }));

  // A restart with the stored widths: the same table.
  await stop();
  await start();
  await scan();
  t = await table();
  assertOneTable(t, 'after a restart');
  for (const c of COLS) assert.ok(Math.abs(width(t, c) - shown[c]) <= 1, `after a restart the ${c} column is ${width(t, c)} px, was ${shown[c]}`);
});

// Every figure cell the rows draw: its column, its text, whether the
// window cut it, whether a cut shows an ellipsis, its tooltip, its centre.
const FIGURES = `() => [...document.querySelectorAll(['pct', 'size', 'files', 'dirs', 'date'].map((c) => '#tree-scroll .tree-row[data-index] .node-' + c).join(', '))].map((e) => {
  const style = getComputedStyle(e);
  const b = e.getBoundingClientRect();
  return {
    col: e.className.split(' ')[0], text: e.textContent, cut: e.scrollWidth > e.clientWidth,
    marked: style.textOverflow === 'ellipsis' && style.overflowX === 'hidden' && style.whiteSpace === 'nowrap',
    title: e.getAttribute('title'), x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2),
  };
})`;

// No figure cut without a mark: each cut one ends in an ellipsis; and at
// these widths some are cut (the check has something to judge).
function assertMarked(figures, where) {
  const silent = figures.filter((f) => f.cut && !f.marked);
  assert.deepEqual(silent, [], `${where}: figures cut without an ellipsis`);
  assert.ok(figures.some((f) => f.cut), `${where}: no figure is cut at these widths: ${JSON.stringify(figures)}`);
}

test('figures in columns dragged to their least width end in an ellipsis and show whole under the pointer, after a restart too', async () => {
  // The figure columns that have a handle, each dragged far to the left.
  const FIGURE_COLS = ['pct', 'size', 'files'];
  for (const col of FIGURE_COLS) {
    const before = width(await table(), col);
    await drag(col, -200);
    await waitFor(`the ${col} column at its least width`, async () => width(await table(), col) < before && width(await table(), col) <= 41);
  }
  assertOneTable(await table(), 'figure columns at their least width');
  let figures = await inPage(FIGURES);
  assertMarked(figures, 'after the drags');
  // A heading its column cuts is marked too.
  const headings = await inPage(`() => [...document.querySelectorAll('#tree-header .tree-col-sort > span:first-child')].map((e) => ({
    text: e.textContent, cut: e.scrollWidth > e.clientWidth, marked: getComputedStyle(e).textOverflow === 'ellipsis' }))`);
  assert.deepEqual(headings.filter((h) => h.cut && !h.marked), [], 'headings cut without an ellipsis');

  // The real pointer over a cut size: its tooltip is the whole figure.
  const origin = await pageOrigin();
  const cut = figures.find((f) => f.col === 'node-size' && f.cut) || figures.find((f) => f.cut);
  await xdotool('mousemove', '--sync', String(origin.x + cut.x), String(origin.y + cut.y));
  await waitFor('the whole figure in the tooltip', async () => {
    const now = await inPage(FIGURES);
    return now.some((f) => f.x === cut.x && f.y === cut.y && f.cut && f.title === f.text && f.text === cut.text);
  });
  const stored = await waitFor('the narrow widths stored', async () => {
    const w = await storedWidths();
    return w && FIGURE_COLS.every((c) => w[c] && parseFloat(w[c]) <= 41) ? w : null;
  });

  // Restored from the settings after a restart: the same widths, the same marks.
  await stop();
  await start();
  await scan();
  const t = await table();
  assertOneTable(t, 'narrow widths after a restart');
  for (const c of FIGURE_COLS) assert.ok(Math.abs(width(t, c) - parseFloat(stored[c])) <= 1, `after a restart the ${c} column is ${width(t, c)} px, stored ${stored[c]}`);
  figures = await inPage(FIGURES);
  assertMarked(figures, 'after a restart');
});
