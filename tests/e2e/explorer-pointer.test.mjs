// End to end: the tree stays under the pointer. A click, then a right click
// and the menu's Move to Trash, then a double click, all at one point, act
// on the row that was under the pointer at the first click, in a left-to-
// right and a right-to-left language, in a common and the least window; the
// keys still bring a row out of view into it. A jump to a file past the
// list's row limit shows that row, highlighted, and a Delete asks about it.
// Names that begin or end with a blank read in quotes in the row, its
// tooltip, the Selection card, the breadcrumb and the largest files' 🗑.
//
// The page's calls that would reach outside the window (opening in the
// file manager, deleting) are recorded at the page's bridge and answered
// there; every question is cancelled, so no file goes. The right click is
// the X server's own (xdotool): the driver's ends as a left button's
// release, with a click a user's right click never makes.
// Runs with the release program only: a walk of the page, whose calls to
// the back end and the shell the other files make under the sanitizers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, doubleClickUntil, inPageValue, openPrivateWindow, windowsOf, windowGeometry, xdotool, resizeWindow, setPageLanguage } from './harness.mjs';

// Twelve folders of one file each, each just below a file in size, so that
// every stretch of three rows at the top of the list holds a folder.
const FOLDERS = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf', 'hotel', 'india', 'juliett', 'kilo', 'lima'];
const EXTS = ['txt', 'pdf', 'mp3', 'zip', 'bin'];
const FILES = 1200;
// One more than an open folder lists, and a little more.
const WIDE = 5050;
const PAST_LIMIT = 'bulk00003.bin';

let many;
let wide;
let names;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const resize = (width, height) => resizeWindow(session, width, height);
const setLanguage = (code, scanText) => setPageLanguage(session, code, scanText);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, language: 'en', welcome_dismissed: true, confirm_delete: true },
    prepare: async ({ root }) => {
      many = path.join(root, 'many');
      wide = path.join(root, 'wide');
      names = path.join(root, 'names');
      await mkdir(many, { recursive: true });
      await mkdir(wide, { recursive: true });
      await mkdir(names, { recursive: true });
      const made = [];
      for (let k = 0; k < FILES; k++) {
        const name = `file${String(k).padStart(5, '0')}.${EXTS[k % EXTS.length]}`;
        made.push(writeFile(path.join(many, name), Buffer.alloc(10 * k + 5)));
      }
      FOLDERS.forEach((folder, i) => {
        made.push(mkdir(path.join(many, folder)).then(() => writeFile(path.join(many, folder, 'inner.dat'), Buffer.alloc(10 * (FILES - 1 - 2 * i)))));
      });
      for (let k = 0; k < WIDE; k++) made.push(writeFile(path.join(wide, `bulk${String(k).padStart(5, '0')}.bin`), Buffer.alloc(k + 1)));
      for (const [name, size] of [[' ', 3000], ['a.txt ', 2000], ['b.txt', 1000]]) made.push(writeFile(path.join(names, name), Buffer.alloc(size)));
      await Promise.all(made);
    },
    scriptMs: 30000,
  });
  ({ session } = program);
  await waitFor('the Scan button to be usable', () => inPage(`() => !!document.getElementById('btn-scan') && !document.getElementById('btn-scan').disabled`), 30000);
  // Opening in the file manager and deleting are answered at the bridge;
  // the back end's check whether a deletion could be made says it could.
  await inPage(`() => {
    const host = window.__VANTOREL__;
    const real = host.invoke.bind(host);
    window.__pointerTest = { log: [], moves: [] };
    document.addEventListener('mousemove', (e) => { window.__pointerTest.moves.push([e.clientX, e.clientY]); }, true);
    host.invoke = (cmd, args) => {
      if (cmd === 'open_explorer' || cmd === 'delete_path') {
        window.__pointerTest.log.push({ cmd, path: args && args.path, check: !!(args && args.check) });
        return Promise.resolve(cmd === 'delete_path' && !(args && args.check) ? { success: false, error: 'held by the test' } : { success: true });
      }
      return real(cmd, args);
    };
  }`);
});

after(() => program?.close());

const sent = (cmd) => inPage(`(cmd) => window.__pointerTest.log.filter((x) => x.cmd === cmd && !x.check)`, cmd);

// A new scan of `dir`, started from the Scan button, until its rows show.
async function scan(dir, firstChild) {
  const before = await inPage(`() => window.__loader.scanId`);
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, dir);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor(`the rows of ${dir}`, () => inPage(`(before, name) => !window.app.state.isScanning && window.__loader.scanId !== before
    && [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].some((e) => e.textContent === name)`, before, firstChild), 60000);
}

// The lowest row of `kind` ("file" or "folder", never the root) that lies
// wholly in the list and that a click at its name's centre reaches: that
// point, the row's name, and the list's scroll position.
const LOWEST = `(kind) => {
  const scroll = document.getElementById('tree-scroll');
  const s = scroll.getBoundingClientRect();
  const bottom = s.top + scroll.clientHeight;
  const at = (row) => {
    const n = row.querySelector('.node-name').getBoundingClientRect();
    return { x: Math.round(n.left + n.width / 2), y: Math.round(n.top + n.height / 2) };
  };
  const rows = [...scroll.querySelectorAll('.tree-row[data-index]')].filter((r) => {
    const b = r.getBoundingClientRect();
    if (r.dataset.index === '0' || b.top < s.top - 0.5 || b.bottom > bottom + 0.5) return false;
    if ((r.querySelector('.toggle').textContent !== '') !== (kind === 'folder')) return false;
    const p = at(r);
    const hit = document.elementFromPoint(p.x, p.y);
    return !!hit && hit.closest('.tree-row') === r;
  }).sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
  const row = rows.at(-1);
  return row ? { ...at(row), name: row.querySelector('.node-name').textContent, scrollTop: scroll.scrollTop } : null;
}`;

// The name of the row under a point, and the list's scroll position.
const UNDER = `(x, y) => {
  const row = document.elementFromPoint(x, y)?.closest('.tree-row');
  return { name: row ? row.querySelector('.node-name')?.textContent ?? '' : '', scrollTop: document.getElementById('tree-scroll').scrollTop };
}`;

// Where the page's top left corner lies on the screen: the real pointer is
// moved over the window and the page says where it felt it.
async function pageOrigin() {
  const shown = await windowsOf(program.pid);
  for (const id of shown) {
    const geo = await windowGeometry(id);
    if (!geo) continue;  // gone since the search
    const [sx, sy] = [geo.X + Math.round(geo.WIDTH / 2), geo.Y + Math.round(geo.HEIGHT / 2)];
    await inPage(`() => { window.__pointerTest.moves = []; }`);
    // Two steps, 3 px apart: a pointer already at the spot would send no
    // motion, and the last two motions felt tell the second step apart.
    await xdotool('mousemove', '--sync', String(sx - 3), String(sy - 3));
    await xdotool('mousemove', '--sync', String(sx), String(sy));
    const felt = await waitFor('the pointer felt in the page', async () => {
      const m = await inPage(`() => window.__pointerTest.moves.slice(-2)`);
      return m.length === 2 && m[1][0] - m[0][0] === 3 && m[1][1] - m[0][1] === 3 ? m[1] : null;
    }, 3000).catch(() => null);
    if (felt) return { x: sx - felt[0], y: sy - felt[1] };
  }
  throw new Error('no window of the program felt the pointer');
}

async function rightClickAt(origin, x, y) {
  await xdotool('mousemove', '--sync', String(origin.x + x), String(origin.y + y));
  await xdotool('click', '3');
}

const question = () => inPage(`() => {
  const open = document.querySelectorAll('.dlg-overlay');
  return open.length === 1 ? open[0].querySelector('.dlg-body').textContent : null;
}`);

async function cancelQuestion() {
  await session.findElement(By.css('.dlg-overlay .dlg-btn:not(.dlg-btn-primary)')).click();
  await waitFor('the question to close', () => inPage(`() => document.querySelectorAll('.dlg-overlay').length === 0`));
}

// Click, right click with Move to Trash, double click, at one point; answers
// what each step reached and the rows under the point meanwhile.
async function pointerWalk(kind, origin) {
  // The list as a scan leaves it: at its top.
  await inPage(`() => { document.getElementById('tree-scroll').scrollTop = 0; }`);
  const start = await waitFor(`a ${kind} row near the list's foot`, () => inPage(LOWEST, kind));
  const { x, y, name } = start;
  const target = path.join(many, name);
  const under = [];
  const look = async () => under.push(await inPage(UNDER, x, y));

  await session.actions({ async: true }).move({ x, y }).click().perform();
  await waitFor(`${name} in the Selection card`, () => inPage(`(n) => document.getElementById('sel-name').textContent === n`, name));
  await look();

  await rightClickAt(origin, x, y);
  await waitFor('the context menu', () => inPage(`() => getComputedStyle(document.getElementById('tree-context-menu')).display === 'block'`));
  await session.findElement(By.css('#tree-context-menu [data-action="delete"]')).click();
  const asked = await waitFor('the Trash question', question);
  await cancelQuestion();
  await look();

  let opened = null;
  if (kind === 'file') {
    const before = (await sent('open_explorer')).length;
    const held = await doubleClickUntil('the file manager asked', () => session.actions({ async: true }).move({ x, y }).doubleClick().perform(),
      async () => (await sent('open_explorer')).length > before);
    opened = held ? (await sent('open_explorer')).slice(before).map((c) => c.path) : [];
  } else {
    const held = await doubleClickUntil('a folder opened', () => session.actions({ async: true }).move({ x, y }).doubleClick().perform(),
      () => inPage(`() => [...window.__treeView.expanded].some((i) => i !== 0)`));
    opened = held ? await inPage(`() => [...window.__treeView.expanded].filter((i) => i !== 0).map((i) => window.__loader.getNode(i).name)`) : [];
    // Closed again, for the next walk.
    await inPage(`async () => { const t = window.__treeView; for (const i of [...t.expanded]) if (i !== 0) await t.toggleExpand(i); }`);
  }
  await look();
  return { start, target, asked, opened, under };
}

// A row wholly in the list: the selected one, after a key.
const SELECTED_IN_VIEW = `() => {
  const scroll = document.getElementById('tree-scroll');
  const s = scroll.getBoundingClientRect();
  const rows = [...scroll.querySelectorAll('.tree-row.selected')];
  if (rows.length !== 1) return { count: rows.length };
  const b = rows[0].getBoundingClientRect();
  return { count: 1, name: rows[0].querySelector('.node-name').textContent, index: Number(rows[0].dataset.index),
    inView: b.top >= s.top - 0.5 && b.bottom <= s.top + scroll.clientHeight + 0.5 };
}`;

const CASES = [];
for (const [width, height] of [[1280, 780], [900, 500]]) {
  for (const [lang, scanText] of [['en', 'Scan'], ['de', 'Scannen'], ['ar', 'فحص']]) CASES.push({ width, height, lang, scanText });
}

for (const { width, height, lang, scanText } of CASES) {
  test(`(${lang}, ${width}×${height}) a click, a right click and a double click at one point act on the row first under it`, async () => {
    await setLanguage(lang, scanText);
    await resize(width, height);
    // A new scan each time: the first selection of a result is the one
    // that shows the breadcrumb.
    await scan(many, 'file01199.bin');
    const origin = await pageOrigin();
    for (const kind of ['file', 'folder']) {
      const walk = await pointerWalk(kind, origin);
      const { start, target } = walk;
      const label = `${kind} ${JSON.stringify(walk)}`;
      for (const seen of walk.under) {
        assert.equal(seen.name, start.name, 'the row under the pointer stayed: ' + label);
        assert.equal(seen.scrollTop, start.scrollTop, 'the list did not scroll: ' + label);
      }
      assert.ok(walk.asked.endsWith(target), 'the question names the row clicked: ' + label);
      assert.deepEqual(walk.opened, kind === 'file' ? [target] : [start.name], 'the double click opened the row clicked: ' + label);
    }
    assert.deepEqual(await sent('delete_path'), [], 'nothing was deleted');

    // Keys still bring the row they select into view, at either end.
    await inPage(`() => document.getElementById('tree-scroll').focus()`);
    // Each key's row by its place in the list: the last, the first, ten down.
    for (const [key, place] of [[Key.END, -1], [Key.HOME, 0], [Key.PAGE_DOWN, 10]]) {
      const wanted = await inPage(`(place) => window.__treeView.visibleNodes.at(place)`, place);
      await session.actions().sendKeys(key).perform();
      const seen = await waitFor(`the row selected by the key ${JSON.stringify(key)}`, async () => {
        const s = await inPage(SELECTED_IN_VIEW);
        return s.count === 1 && s.index === wanted ? s : null;
      });
      assert.ok(seen.inView, `the key's row lies in the list: ${JSON.stringify(seen)}`);
    }
  });
}

test('a jump to a file past the list\'s row limit shows it highlighted, and Delete asks about it', async () => {
  await setLanguage('en', 'Scan');
  await resize(1280, 780);
  await scan(wide, `bulk${String(WIDE - 1).padStart(5, '0')}.bin`);
  // The row clicked before the jump.
  await session.findElement(By.css('#tree-scroll .tree-row[data-index]:not([data-index="0"]) .node-name')).click();
  await waitFor('a first row selected', () => inPage(`() => document.querySelectorAll('#tree-scroll .tree-row.selected').length === 1`));
  await session.actions().keyDown(Key.CONTROL).sendKeys('j').keyUp(Key.CONTROL).perform();
  const input = await waitFor('the jump box', async () => {
    const found = await session.findElements(By.id('jump-input'));
    return found.length && await found[0].isDisplayed() ? found[0] : null;
  });
  await input.sendKeys(PAST_LIMIT.replace('.bin', ''));
  await waitFor('one hit', () => inPage(`() => document.querySelectorAll('#jump-list .jump-row').length === 1`));
  await input.sendKeys(Key.ENTER);
  const seen = await waitFor('the jumped-to row highlighted', async () => {
    const s = await inPage(SELECTED_IN_VIEW);
    return s.count === 1 && s.name === PAST_LIMIT ? s : null;
  }, 20000).catch(async () => inPage(SELECTED_IN_VIEW));
  assert.equal(seen.name, PAST_LIMIT, 'the list highlights the jumped-to row alone: ' + JSON.stringify(seen));
  assert.ok(seen.inView, JSON.stringify(seen));
  await session.actions().sendKeys(Key.DELETE).perform();
  const asked = await waitFor('the Trash question', question);
  await cancelQuestion();
  assert.ok(asked.endsWith(path.join(wide, PAST_LIMIT)), asked);
});

test('names that begin or end with a blank read in quotes wherever the explorer names them', async () => {
  await setLanguage('en', 'Scan');
  await resize(1280, 780);
  await scan(names, 'b.txt');
  for (const [name, shown] of [[' ', '" "'], ['a.txt ', '"a.txt "']]) {
    const index = await inPage(`(name) => window.__treeView.visibleNodes.find((i) => window.__loader.getNode(i)?.name === name)`, name);
    // The row's name cell, where a user clicks it (a name of blanks has no text to aim at).
    const at = await inPage(`(index) => {
      const r = document.querySelector('#tree-scroll .tree-row[data-index="' + index + '"] .node-name').getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    }`, index);
    await session.actions({ async: true }).move(at).click().perform();
    const seen = await waitFor(`${JSON.stringify(name)} selected`, () => inPage(`(index) => {
      if (window.__treeView.selectedIndex !== index) return null;
      const row = document.querySelector('#tree-scroll .tree-row[data-index="' + index + '"]');
      const trash = [...document.querySelectorAll('#topfiles-body .tf-trash')].map((b) => b.title);
      return { row: row.querySelector('.node-name').textContent, tooltip: row.title,
        card: document.getElementById('sel-name').textContent,
        crumb: [...document.querySelectorAll('#tree-breadcrumb .crumb-seg')].at(-1)?.textContent, trash };
    }`, index));
    const label = JSON.stringify(seen);
    assert.equal(seen.row, shown, label);
    assert.equal(seen.tooltip, names + '/' + shown, label);
    assert.equal(seen.card, shown, label);
    assert.equal(seen.crumb, shown, label);
    assert.ok(seen.trash.some((t) => t.endsWith(names + '/' + shown)), label);
  }
});
