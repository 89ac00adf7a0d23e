// End to end: the explorer as a new user meets it in the real window: a very
// long name is cut, never the indent of its row; at the least window size and
// at a common one the tree keeps its rows (at the least, five, so the
// diagram keeps room to draw), and every menu and tool panel lies
// on screen with its buttons in reach.
// Runs with the release program only: a walk of the page, whose calls to
// the back end and the shell the other files make under the sanitizers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, doubleClickUntil, inPageValue, openPrivateWindow, resizeWindow, setPageLanguage } from './harness.mjs';

const LONG = 'a-very-long-file-name-'.repeat(10) + '.txt';

let env;
let root;
let fixture;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const resize = (width, height) => resizeWindow(session, width, height);
const setLanguage = (code, scanText) => setPageLanguage(session, code, scanText);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, language: 'en',
                favorites: Array.from({ length: 12 }, (_, i) => ({ label: `Place ${i}`, path: `/tmp/place-${i}` })) },
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      await mkdir(path.join(fixture, 'outer', 'inner'), { recursive: true });
      await writeFile(path.join(fixture, 'outer', 'inner', LONG), 'x');
      await writeFile(path.join(fixture, 'outer', 'inner', 'short.txt'), 'xy');
      // Enough rows to fill the tree at any window size, and a Trash with more
      // items than its panel can show at once.
      const trash = path.join(env.XDG_DATA_HOME, 'Trash');
      await mkdir(path.join(trash, 'files'), { recursive: true });
      await mkdir(path.join(trash, 'info'), { recursive: true });
      for (let i = 10; i < 50; i++) {
        await writeFile(path.join(fixture, `file-${i}.bin`), '');
        await writeFile(path.join(trash, 'files', `gone-${i}.txt`), 'x');
        await writeFile(path.join(trash, 'info', `gone-${i}.txt.trashinfo`),
          `[Trash Info]\nPath=${fixture}/gone-${i}.txt\nDeletionDate=2026-01-01T10:00:00\n`);
      }
    },
    scriptMs: 30000,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

// The sizes below are pixels of text: they hold on any machine only while
// the window sees the fonts the set-up installs, whatever else is there.
test('the window sets its text in the set-up\'s fonts, emoji in colour', async () => {
  const seen = await inPage(`() => {
    const css = getComputedStyle(document.documentElement);
    // 84 px: a size at which faces of near-equal advance (0.600 and 0.602
    // em) still come out apart once each advance is rounded to a pixel.
    const width = (family, text) => {
      const span = document.createElement('span');
      span.style.cssText = 'position:absolute;white-space:pre;font-size:84px';
      span.style.fontFamily = family;
      span.textContent = text;
      document.body.append(span);
      const w = span.getBoundingClientRect().width;
      span.remove();
      return w;
    };
    const sample = 'Mill 0123 WAVE wave';
    const emoji = () => {
      const c = document.createElement('canvas');
      c.width = c.height = 48;
      const g = c.getContext('2d');
      g.font = '36px sans-serif';
      g.textBaseline = 'top';
      g.fillStyle = '#000';
      g.fillText('\u{1F4C1}', 4, 4);
      const px = g.getImageData(0, 0, 48, 48).data;
      let coloured = 0;
      for (let i = 0; i < px.length; i += 4) {
        if (px[i + 3] > 128 && Math.max(px[i], px[i + 1], px[i + 2]) - Math.min(px[i], px[i + 1], px[i + 2]) > 60) coloured++;
      }
      return coloured;
    };
    return {
      mono: width(css.getPropertyValue('--font-mono'), sample), dejavuMono: width('"DejaVu Sans Mono"', sample),
      sans: width(css.getPropertyValue('--font-sans'), sample), display: width(css.getPropertyValue('--font-display'), sample),
      dejavuSans: width('"DejaVu Sans"', sample),
      monoNarrow: width('"DejaVu Sans Mono"', 'iiiiiiii'), monoWide: width('"DejaVu Sans Mono"', 'MMMMMMMM'),
      sansNarrow: width('"DejaVu Sans"', 'iiiiiiii'), sansWide: width('"DejaVu Sans"', 'MMMMMMMM'),
      emoji: emoji(),
    };
  }`);
  const text = JSON.stringify(seen);
  // The two named faces are there, one of fixed width and one not (a name
  // the window lacks would give both the same stand-in face).
  assert.ok(Math.abs(seen.monoNarrow - seen.monoWide) < 0.01 && seen.sansWide > seen.sansNarrow * 2, text);
  assert.ok(Math.abs(seen.mono - seen.dejavuMono) < 0.01, 'the monospace text is DejaVu Sans Mono: ' + text);
  assert.ok(Math.abs(seen.sans - seen.dejavuSans) < 0.01 && Math.abs(seen.display - seen.dejavuSans) < 0.01,
    'the sans-serif text is DejaVu Sans: ' + text);
  assert.ok(seen.emoji > 50, 'an emoji is drawn in colour: ' + text);
});

test('a very long name is cut, never the indent of its row', async () => {
  await waitFor('the Scan button to be usable', () => inPage(`() => !!document.getElementById('btn-scan') && !document.getElementById('btn-scan').disabled`), 30000, 20);
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, fixture);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the fixture\'s rows', () => inPage(`() => [...document.querySelectorAll('#tree-scroll .node-name')].some((e) => e.textContent === 'outer')`), 30000);
  for (const name of ['outer', 'inner']) {
    await inPage(`async (name) => {
      const tree = window.__treeView;
      await tree.toggleExpand(tree.visibleNodes.find((i) => window.__loader.getNode(i)?.name === name));
    }`, name);
  }
  const rows = await waitFor('the long row', () => inPage(`(longName) => {
    const rows = [...document.querySelectorAll('#tree-scroll .tree-row')];
    const of = (name) => rows.find((r) => r.querySelector('.node-name')?.textContent === name);
    const long = of(longName);
    const short = of('short.txt');
    if (!long || !short) return null;
    const box = (r, sel) => r.querySelector(sel).getBoundingClientRect();
    return { longIndent: box(long, '.indent').width, shortIndent: box(short, '.indent').width,
      nameCut: long.querySelector('.node-name').scrollWidth > long.querySelector('.node-name').clientWidth,
      longSize: box(long, '.node-size').right, shortSize: box(short, '.node-size').right };
  }`, LONG));
  // Depth 3: three steps of 18 pixels, on the long row as on its sibling.
  assert.equal(rows.shortIndent, 54, JSON.stringify(rows));
  assert.equal(rows.longIndent, 54, JSON.stringify(rows));
  assert.ok(rows.nameCut, JSON.stringify(rows));
  assert.ok(Math.abs(rows.longSize - rows.shortSize) < 1, 'the figures stay in their column: ' + JSON.stringify(rows));
});

const ROW = 26; // the tree's row height

// Whether a click at the element's centre reaches it: on screen, above the
// memory bar and not covered.
const REACHED = `const reached = (el) => {
  const r = el.getBoundingClientRect();
  const bar = document.getElementById('ram-bar').getBoundingClientRect().top;
  if (r.width === 0 || r.height === 0 || r.left < -0.5 || r.top < -0.5 || r.right > window.innerWidth + 0.5 || r.bottom > bar + 0.5) return false;
  const hit = document.elementFromPoint(r.left + Math.min(r.width / 2, 200), r.top + r.height / 2);
  return !!hit && (hit === el || el.contains(hit));
};`;

// The tree's whole rows a user sees, and the sizes around them.
const treeLayout = `() => {
  ${REACHED}
  const box = (id) => document.getElementById(id).getBoundingClientRect();
  const scroll = document.getElementById('tree-scroll');
  const s = scroll.getBoundingClientRect();
  const rows = [...scroll.querySelectorAll('.tree-row')].filter((row) => {
    const r = row.getBoundingClientRect();
    return r.top >= s.top - 0.5 && r.bottom <= s.top + scroll.clientHeight + 0.5 && reached(row);
  }).length;
  const diagram = document.getElementById('diagram-panel');
  return { rows, scroll: scroll.clientHeight, tree: box('tree-panel').height, diagram: box('diagram-panel').height,
    diagramReached: reached(document.getElementById('diagram-container')) && reached(document.getElementById('diagram-header')),
    crumb: !document.getElementById('tree-breadcrumb').hidden };
}`;

async function treeAt(width, height, least) {
  await resize(width, height);
  // The list draws its rows for the new height on the next frames.
  let seen = null;
  await waitFor(`at least ${least} whole rows at ${width}×${height}`, async () => {
    seen = await inPage(treeLayout);
    return seen.rows >= least;
  }, 5000).catch(() => {});
  return seen;
}

for (const [lang, scanText] of [['en', 'Scan'], ['de', 'Scannen']]) {
  test(`(${lang}) the tree keeps five rows at the least window size and half the column at a common one`, async () => {
    await setLanguage(lang, scanText);
    // A selected row shows the breadcrumb, as it does while the user works.
    await session.findElement(By.css('#tree-scroll .tree-row')).click();
    await waitFor('the breadcrumb', () => inPage(`() => !document.getElementById('tree-breadcrumb').hidden`));

    // Side by side: tree and diagram share the column; the tree's chrome is
    // slim enough that its half shows nine rows with the breadcrumb.
    const wide = await treeAt(1280, 780, 9);
    assert.ok(Math.abs(wide.tree - wide.diagram) <= 2, 'half and half: ' + JSON.stringify(wide));
    assert.equal(wide.rows, Math.floor(wide.scroll / ROW), 'every row the list has room for shows: ' + JSON.stringify(wide));
    assert.ok(wide.rows >= 9, JSON.stringify(wide));

    // One column: five whole rows (the rows give way so the diagram keeps
    // room to draw), the diagram whole below them, and the detail panel
    // reached by scrolling the layout.
    const narrow = await treeAt(900, 500, 5);
    assert.ok(narrow.rows >= 5 && narrow.crumb, JSON.stringify(narrow));
    assert.ok(narrow.diagram >= 140 && narrow.diagramReached, JSON.stringify(narrow));
    const detail = await inPage(`() => {
      ${REACHED}
      const layout = document.getElementById('main-layout');
      layout.scrollTop = layout.scrollHeight;
      return reached(document.querySelector('#detail-panel .card-header'));
    }`);
    await inPage(`() => { document.getElementById('main-layout').scrollTop = 0; }`);
    assert.ok(detail, 'the detail panel is reached by scrolling the layout');
  });
}

// Every control of the toolbar, the tree's and the diagram's headers that
// shows at all: whether a click reaches it where it lies, without scrolling
// anything sideways, and the Tools button's name.
const controlsLayout = `() => {
  ${REACHED}
  const sel = ['#toolbar button', '#toolbar input', '#toolbar select', '#tree-panel .panel-header button',
    '#tree-panel .panel-header input', '#tree-panel .panel-header select', '#diagram-header button', '#zoom-label'].join(', ');
  const out = [...document.querySelectorAll(sel)].filter((el) => el.getClientRects().length > 0
    && getComputedStyle(el).visibility !== 'hidden' && !el.closest('.dropdown-menu')).filter((el) => !reached(el)).map((el) => {
    const r = el.getBoundingClientRect();
    return (el.id || el.className) + ' ' + (el.textContent || '').trim().slice(0, 20) + ' x ' + Math.round(r.left) + '-' + Math.round(r.right)
      + ' y ' + Math.round(r.top) + '-' + Math.round(r.bottom);
  });
  const tools = document.getElementById('btn-tools');
  const label = tools.querySelector('.btn-label');
  return { out, w: window.innerWidth, toolsName: tools.getAttribute('aria-label') || '', toolsTitle: tools.title,
    toolsLabel: label && label.getClientRects().length ? label.textContent.trim() : '' };
}`;

for (const [lang, scanText] of [['en', 'Scan'], ['de', 'Scannen'], ['ar', 'فحص']]) {
  test(`(${lang}) at 900×500 every control lies in the window and five rows show with a selection`, async () => {
    await setLanguage(lang, scanText);
    await resize(1280, 780);
    await session.findElement(By.css('#tree-scroll .tree-row')).click();
    await waitFor('the breadcrumb', () => inPage(`() => !document.getElementById('tree-breadcrumb').hidden`));
    const narrow = await treeAt(900, 500, 5);
    assert.ok(narrow.rows >= 5 && narrow.crumb, JSON.stringify(narrow));
    const seen = await inPage(controlsLayout);
    assert.deepEqual(seen.out, [], `${lang}: controls out of reach in a ${seen.w} px window`);
    assert.ok(seen.toolsLabel !== '' && seen.toolsName === seen.toolsLabel && seen.toolsTitle === seen.toolsLabel, JSON.stringify(seen));
  });
}

test('the Tools menu shows every entry when the window has room, and scrolls only when it has not', async () => {
  await setLanguage('en', 'Scan');
  for (const [width, height, scrolls] of [[1280, 780, false], [900, 500, true]]) {
    await resize(width, height);
    await session.findElement(By.id('btn-tools')).click();
    const menu = await waitFor('the Tools menu', () => inPage(`() => {
      ${REACHED}
      const menu = document.getElementById('tools-menu');
      if (!menu.classList.contains('active')) return null;
      const r = menu.getBoundingClientRect();
      const bar = document.getElementById('ram-bar').getBoundingClientRect().top;
      const items = [...menu.querySelectorAll('.tools-item')];
      return { top: r.top, bottom: r.bottom, bar, scrolls: menu.scrollHeight > menu.clientHeight + 1,
        hidden: items.filter((i) => !reached(i)).map((i) => i.dataset.action), count: items.length };
    }`));
    await inPage(`() => document.body.click()`);
    await waitFor('the menu to close', () => inPage(`() => !document.getElementById('tools-menu').classList.contains('active')`));
    const label = `${width}×${height}: ${JSON.stringify(menu)}`;
    assert.ok(menu.bottom <= menu.bar + 0.5, label);
    assert.equal(menu.scrolls, scrolls, label);
    if (!scrolls) assert.deepEqual(menu.hidden, [], label);
    // A menu that scrolls uses the height down to the memory bar.
    else assert.ok(menu.bar - menu.bottom <= 12, label);
  }
});

test('a diagram height set by the splitter leaves the tree its rows in one column', async () => {
  await resize(1280, 780);
  // What the user sees of the two panels: the diagram's height over the tree's.
  const shares = () => inPage(`() => {
    const h = (id) => Math.round(document.getElementById(id).getBoundingClientRect().height);
    return h('diagram-panel') - h('tree-panel');
  }`);
  await waitFor('tree and diagram half and half', async () => Math.abs(await shares()) <= 2);
  const splitter = await session.findElement(By.id('h-splitter'));
  await session.actions({ async: true }).move({ origin: splitter }).press().move({ origin: splitter, y: -150 }).release().perform();
  // The boundary followed the pointer 150 px up: the diagram is 300 px taller than the tree.
  await waitFor('the diagram to grow', async () => (await shares()) >= 200);
  try {
    await resize(900, 500);
    // The one-column layout draws its rows for the new size on the next frames.
    let narrow = null;
    await waitFor('five rows and the diagram in one column', async () => {
      narrow = await inPage(treeLayout);
      return narrow.rows >= 5 && narrow.diagram >= 140 && narrow.diagramReached;
    }, 5000).catch(() => {});
    assert.ok(narrow && narrow.rows >= 5 && narrow.diagram >= 140 && narrow.diagramReached, JSON.stringify(narrow));
  } finally {
    await resize(1280, 780);
    const reset = await doubleClickUntil('equal shares again',
      async () => session.actions({ async: true }).doubleClick(await session.findElement(By.id('h-splitter'))).perform(),
      async () => Math.abs(await shares()) <= 2);
    assert.ok(reset, 'a double click on the splitter gives the tree and the diagram equal shares again');
  }
});

// The toolbar's menus, each opened by its button; the bookmarks show when
// the path box takes the focus.
const MENUS = [['btn-drive', 'drive-menu'], ['scan-path', 'fav-menu'], ['btn-tools', 'tools-menu'], ['btn-lang', 'lang-menu']];

// The Tools entries that open a panel: what to wait for, the buttons that
// must stay in reach (the panel's foot and its close), and how to close it.
// A control by its name, which the panels give as an id or as a class.
const named = (...names) => names.map((n) => `#${n}, .${n}`).join(', ');
const PANELS = [
  ['trash-recovery', '#trash-panel .trash-buttons button', '#trash-close'],
  ['find-files', named('ff-cancel', 'ff-ok'), named('ff-cancel')],
  ['empty-folders', named('ef-cancel', 'ef-ok'), named('ef-cancel')],
  ['cleanup-downloads', named('dlc-close', 'dlc-clean'), named('dlc-close')],
  ['smart-tools', named('smart-close', 'smart-scan'), named('smart-close')],
  ['browser-tools', named('browser-close', 'browser-clean'), named('browser-close')],
  ['apfs-snapshots', `#apfs-overlay .apfs-header button, ${named('apfs-sched-save')}`, '#apfs-overlay .apfs-header button:last-child'],
  ['duplicates', named('dup-close-results'), named('dup-close-results')],
  ['app-manager', `${named('am-close')}, #app-manager-overlay .am-footer button`, named('am-close')],
  ['settings', '#settings-close, #settings-save', '#settings-close'],
  ['trash', '.dlg-overlay .dlg-btn', '.dlg-overlay .dlg-btn:not(.dlg-btn-primary)'],
  ['ram-optimize', named('mem-close', 'mem-optimize'), named('mem-close')],
];

const placeOf = `(selector) => {
  ${REACHED}
  return [...document.querySelectorAll(selector)].map((el) => {
    const r = el.getBoundingClientRect();
    return { what: el.id || el.className, top: Math.round(r.top), bottom: Math.round(r.bottom), h: window.innerHeight, reached: reached(el) };
  });
}`;

for (const [lang, scanText] of [['en', 'Scan'], ['de', 'Scannen']]) {
  test(`(${lang}) at the least window size every menu and tool panel lies on screen with its buttons in reach`, async () => {
    await setLanguage(lang, scanText);
    await resize(900, 500);
    for (const [button, id] of MENUS) {
      if (button === 'scan-path') await inPage(`() => document.getElementById('scan-path').focus()`);
      else await session.findElement(By.id(button)).click();
      const menu = await waitFor(`the menu ${id}`, () => inPage(`(id) => {
        const menu = document.getElementById(id);
        if (!menu.classList.contains('active')) return null;
        const r = menu.getBoundingClientRect();
        const bar = document.getElementById('ram-bar').getBoundingClientRect().top;
        return { id, left: r.left, top: r.top, right: r.right, bottom: r.bottom, w: window.innerWidth, bar };
      }`, id));
      await inPage(`() => document.body.click()`);
      await waitFor(`the menu ${id} to close`, () => inPage(`(id) => !document.getElementById(id).classList.contains('active')`, id));
      assert.ok(menu.left >= 0 && menu.right <= menu.w && menu.top >= 0 && menu.bottom <= menu.bar, JSON.stringify(menu));
    }

    for (const [action, buttons, close] of PANELS) {
      await session.findElement(By.id('btn-tools')).click();
      const item = await waitFor(`the Tools entry ${action}`, async () => {
        const found = await session.findElements(By.css(`#tools-menu .tools-item[data-action="${action}"]`));
        return found.length && await found[0].isDisplayed() ? found[0] : null;
      });
      // A short window's menu scrolls: the user scrolls to the entry first.
      await inPage(`(el) => el.scrollIntoView({ block: 'nearest' })`, item);
      await item.click();
      try {
        // The panel may still be filling; wait until its buttons settle in reach.
        let places = [];
        await waitFor(`the buttons of ${action}`, async () => {
          places = await inPage(placeOf, buttons);
          return places.length > 0 && places.every((b) => b.reached);
        }, 8000).catch(() => {});
        assert.ok(places.length > 0 && places.every((b) => b.reached), `${action}: ${JSON.stringify(places)}`);
      } finally {
        await inPage(`(sel) => document.querySelector(sel)?.click()`, close);
        await waitFor(`${action} to close`, () => inPage(`(sel) => { const b = document.querySelector(sel);
          return !b || b.getClientRects().length === 0; }`, close));
      }
    }
  });
}

test('at the least window size Trash Recovery shows rows of its list, which scrolls', async () => {
  await resize(900, 500);
  await session.findElement(By.id('btn-tools')).click();
  await (await waitFor('the Trash Recovery entry', async () => {
    const found = await session.findElements(By.css('#tools-menu .tools-item[data-action="trash-recovery"]'));
    return found.length && await found[0].isDisplayed() ? found[0] : null;
  })).click();
  try {
    await waitFor('the Trash\'s items', () => inPage(`() => document.querySelectorAll('#trash-list .trash-item').length >= 40`));
    const list = await inPage(`() => {
      ${REACHED}
      const panel = document.getElementById('trash-panel');
      return { scrolls: panel.scrollHeight > panel.clientHeight || document.getElementById('trash-list').scrollHeight > document.getElementById('trash-list').clientHeight,
        shown: [...document.querySelectorAll('#trash-list .trash-item')].filter(reached).length };
    }`);
    assert.ok(list.shown >= 3 && list.scrolls, JSON.stringify(list));
  } finally {
    await inPage(`() => document.getElementById('trash-close').click()`);
  }
});

test('a file 200 levels deep, reached from its tree-map tile, shows on one breadcrumb line and in the list', async () => {
  await resize(1280, 780);
  await setLanguage('en', 'Scan');
  // A chain of 200 folders with one file at its foot, beside a few rows.
  const deep = path.join(root, 'deep');
  let dir = deep;
  for (let d = 1; d <= 200; d++) dir = path.join(dir, 'level-' + d);
  await mkdir(dir, { recursive: true });
  await writeFile(path.join(dir, 'deepest.bin'), 'x'.repeat(4096));
  for (let i = 0; i < 12; i++) await writeFile(path.join(deep, `top-${i}.txt`), '');
  await inPage(`(p) => { document.getElementById('scan-path').value = p; }`, deep);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the new scan\'s rows', () => inPage(`() => [...document.querySelectorAll('#tree-scroll .node-name')].some((e) => e.textContent === 'level-1')`), 30000);
  // The tree map holds the one file with a size: its tile fills the drawing.
  await session.findElement(By.css('.diagram-mode[data-mode="treemap"]')).click();
  const canvas = await session.findElement(By.css('#diagram-container canvas'));
  await waitFor('the tile', () => inPage(`() => window.__diagram.hitRegions.some((r) => r.type === 'treemap')`));
  const listBefore = await inPage(`() => document.getElementById('tree-scroll').clientHeight`);
  await session.actions({ async: true }).move({ origin: canvas }).click().perform();
  const seen = await waitFor('the deepest file selected', () => inPage(`() => {
    const tree = window.__treeView;
    const node = tree.selectedIndex === null ? null : window.__loader.getNode(tree.selectedIndex);
    if (!node || node.name !== 'deepest.bin') return null;
    const bc = document.getElementById('tree-breadcrumb');
    const scroll = document.getElementById('tree-scroll');
    const row = scroll.querySelector('.tree-row.selected');
    const s = scroll.getBoundingClientRect();
    const r = row ? row.getBoundingClientRect() : null;
    const segs = [...bc.querySelectorAll('.crumb-seg')].map((e) => e.textContent);
    return { crumbHeight: bc.getBoundingClientRect().height, crumbFits: bc.scrollWidth <= bc.clientWidth + 1,
      first: segs[0], last: segs.at(-1), kept: segs.length, list: scroll.clientHeight,
      rowInList: !!r && r.top >= s.top - 0.5 && r.bottom <= s.top + scroll.clientHeight + 0.5 };
  }`), 30000);
  assert.ok(seen.crumbHeight <= 24 && seen.crumbFits, 'one line: ' + JSON.stringify(seen));
  assert.equal(seen.last, 'deepest.bin', JSON.stringify(seen));
  assert.ok(seen.kept >= 3, 'the last levels stay: ' + JSON.stringify(seen));
  // The breadcrumb's one line is all the list gives up.
  assert.ok(listBefore - seen.list <= 24 && seen.rowInList, 'the row lies in the list: ' + JSON.stringify({ listBefore, ...seen }));
});
