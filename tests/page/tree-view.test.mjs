import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';
import { fakeHost, row, deferred } from './host-support.mjs';
import { translateThroughWindow, servicesThroughWindow, englishFor } from './translator-support.mjs';

// This file's fakes of window.t / window.__, window.showToast and the
// dialogs are the page's translator and services.
translateThroughWindow();
servicesThroughWindow();

const HTML = `<!doctype html><html><body>
<input id="scan-path" value="/somewhere/else"><button id="btn-scan"></button>
<div id="tree-panel"><span id="node-count"></span>
<div id="type-filters"><button class="type-filter active" data-ext="all"></button><button class="type-filter" data-ext="custom"></button></div>
<input id="tree-filter"><div id="tree-breadcrumb" hidden></div>
<div id="tree-header"><div class="tree-col-sort" data-col="name"></div><div class="tree-col-sort" data-col="size"></div></div>
<div id="tree-scroll"><div id="tree-viewport"></div></div><div id="tree-status" class="status-bar">Ready</div></div>
<div id="sel-name"></div><div id="sel-size"></div><div id="sel-files"></div><div id="sel-type"></div>
<button class="sel-action" data-action="copy" disabled></button><button class="sel-action" data-action="trash" disabled></button>
</body></html>`;

function freshDom() {
  installDom(HTML);
  window.t = englishFor('toast.failed', 'tree.not_shown');
  Object.defineProperty(document.getElementById('tree-scroll'), 'clientHeight', { value: 600, configurable: true });
}
freshDom();
const { ChunkLoader } = await import('../../frontend/js/tree/chunk-loader.js');
const { TreeView } = await import('../../frontend/js/tree/tree-view.js');
const { setPageLanguage } = await import('../../frontend/js/lib/format.js');
const { followLocale } = await import('../../frontend/js/ui/status-line.js');
const { makeMoveToTrash } = await import('../../frontend/js/ui/move-to-trash.js');
// The page's one move, through whatever deletion the test puts on window.app.
const pageTrash = (loader) => makeMoveToTrash({ win: window, deletePath: (p) => window.app.deletePath(p), removals: loader });

const NODES = [
  { name: '', parent: 4294967295, node_type: 0, size: 300, depth: 0, file_count: 3, dir_count: 0 },
  row('<img src=x onerror=alert(1)>.txt', 0, { size: 100 }),
  row('b.bin', 0, { size: 150 }),
  row('c.bin', 0, { size: 50 }),
];
const chunk = () => ({ chunk_id: 0, total_chunks: 1, total_nodes: 4, start_index: 0, nodes: NODES.map((n) => ({ ...n })) });
const names = () => [...document.querySelectorAll('#tree-scroll .tree-row .node-name')].map((e) => e.textContent);
// A key pressed with the focus in the tree's list.
const pressInTree = (key, extra = {}) => document.getElementById('tree-scroll')
  .dispatchEvent(new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra }));

// A tree over the host's nodes, rooted at /data, its root open and drawn.
async function openTree(total, ...counts) {
  const loader = new ChunkLoader();
  const tree = new TreeView('tree-viewport', loader, { win: window, trash: pageTrash(loader) });
  loader.prepare(total, ...counts, '/data');
  await loader.loadChunk(0);
  tree.expanded.add(0);
  await tree.rebuild();
  return { tree, loader };
}

// Each test gets its own document, so listeners of an earlier tree never
// see its keys or rows.
async function setup(extra = {}) {
  freshDom();
  // The page always has its toasts; a test that reads them puts in its own.
  window.showToast = () => {};
  const children = (a) => NODES.map((n, i) => ({ ...n, arena_index: i })).filter((n) => n.parent === a.nodeIndex);
  const calls = fakeHost({ load_settings: {}, save_settings: { success: true }, get_chunk: chunk, get_children: children, list_trash: [], ...extra });
  const { tree, loader } = await openTree(4, 1, 3);
  return { tree, loader, calls };
}

test('rows show names as text and sort from the header', async () => {
  const { tree, calls } = await setup();
  assert.deepEqual(names(), ['tree.root', 'b.bin', '<img src=x onerror=alert(1)>.txt', 'c.bin']);
  assert.equal(document.querySelectorAll('#tree-scroll img').length, 0);
  const rowEl = document.querySelector('#tree-scroll .tree-row[data-index="1"]');
  assert.equal(rowEl.title, '/data/<img src=x onerror=alert(1)>.txt');
  const nameCol = document.querySelector('[data-col="name"]');
  nameCol.click();
  assert.deepEqual([tree.sortBy, tree.sortDesc], ['name', true]);
  assert.equal(nameCol.getAttribute('aria-sort'), 'descending');
  assert.equal(document.querySelector('[data-col="size"]').getAttribute('aria-sort'), 'none');
  assert.deepEqual(calls.at(-1), { cmd: 'save_settings', args: { settings: { tree: { sort_by: 'name', sort_desc: true } } } });
  await tree.rebuild();
  assert.deepEqual(names().slice(1), ['c.bin', 'b.bin', '<img src=x onerror=alert(1)>.txt']);
  nameCol.click();
  assert.equal(tree.sortDesc, false);
  assert.ok(nameCol.classList.contains('sort-asc'));
});

test('Shift+click picks rows without selecting their text', async () => {
  const { tree } = await setup();
  const rowEl = (i) => document.querySelector('#tree-scroll .tree-row[data-index="' + i + '"] .node-name');
  for (const [shiftKey, prevented] of [[true, true], [false, false]]) {
    const down = new window.MouseEvent('mousedown', { bubbles: true, cancelable: true, shiftKey });
    rowEl(2).dispatchEvent(down);
    assert.equal(down.defaultPrevented, prevented, 'shift ' + shiftKey);
  }
  tree.select(1);
  rowEl(2).dispatchEvent(new window.MouseEvent('click', { bubbles: true, shiftKey: true }));
  assert.deepEqual([...tree.selectedIndices].sort(), [1, 2]);
});

test('the breadcrumb shows the chain to the current row and hides without one', async () => {
  const { tree } = await setup();
  const bc = document.getElementById('tree-breadcrumb');
  assert.equal(bc.hidden, true);
  tree.select(2);
  assert.equal(bc.hidden, false);
  assert.deepEqual([...bc.querySelectorAll('.crumb-seg')].map((b) => b.textContent), ['tree.root', 'b.bin']);
  bc.querySelector('.crumb-seg').click();
  assert.equal(tree.selectedIndex, 0);
  tree.clear();
  assert.equal(bc.hidden, true);
  assert.equal(bc.children.length, 0);
});

test('a moved row stays gone after a later chunk; actions use the scanned root', async () => {
  const deleted = [];
  const { tree, loader, calls } = await setup();
  window.app = { deletePath: async (p) => { deleted.push(p); return { success: true }; } };
  tree.select(2);
  assert.equal(document.getElementById('sel-name').textContent, 'b.bin');
  document.getElementById('tree-scroll').focus();
  pressInTree('Delete');
  await new Promise((r) => setTimeout(r, 0));
  await tree.rebuild();
  assert.deepEqual(deleted, ['/data/b.bin']);
  assert.ok(!names().includes('b.bin'));
  // The Selection card and the breadcrumb leave with their item.
  assert.equal(document.getElementById('sel-name').textContent, '');
  assert.ok([...document.querySelectorAll('.sel-action')].every((b) => b.disabled));
  assert.equal(document.getElementById('tree-breadcrumb').hidden, true);
  loader.loadedChunks.clear();
  await loader.loadChunk(0);
  await tree.rebuild();
  assert.ok(!names().includes('b.bin'));
  assert.equal(document.getElementById('tree-status').textContent, 'tree.visible');
  tree.select(3);
  await tree.actions.run('explorer', 3);
  assert.deepEqual(calls.filter((c) => c.cmd === 'open_explorer').map((c) => c.args.path), ['/data/c.bin']);
});

// The scanned folder's own row has no path of the scan: the Selection
// card's buttons and the menu's path actions are disabled there and say
// why, as do the keys; its size can still be copied. A file keeps them all.
test('on the scanned folder the path actions are disabled and say why', async () => {
  const { tree, calls } = await setup();
  const deleted = [];
  window.app = { deletePath: async (p) => { deleted.push(p); return { success: true }; } };
  const card = () => [...document.querySelectorAll('.sel-action')].map((b) => [b.dataset.action, b.disabled, b.title]);
  const menu = () => [...document.querySelectorAll('#tree-context-menu .tctx-item')].filter((i) => !i.hidden)
    .map((i) => [i.dataset.action, i.getAttribute('aria-disabled'), i.title]);
  const menuShown = () => document.getElementById('tree-context-menu').style.display !== 'none';
  const cases = [
    // [row, the card, the menu]
    [0, [['copy', true, 'sel.root_no_action'], ['trash', true, 'sel.root_no_action']],
      [['explorer', 'true', 'sel.root_no_action'], ['terminal', 'true', 'sel.root_no_action'], ['scan-here', 'true', 'sel.root_no_action'],
        ['properties', 'true', 'sel.root_no_action'], ['copy', 'true', 'sel.root_no_action'], ['copy-size', 'false', ''],
        ['delete', 'true', 'sel.root_no_action']]],
    [2, [['copy', false, ''], ['trash', false, '']],
      [['explorer', 'false', ''], ['terminal', 'false', ''], ['properties', 'false', ''], ['copy', 'false', ''],
        ['copy-size', 'false', ''], ['delete', 'false', '']]],
  ];
  for (const [i, wantCard, wantMenu] of cases) {
    tree.select(i);
    assert.deepEqual(card(), wantCard, 'row ' + i);
    tree.actions.openMenu(i, 10, 10);
    assert.deepEqual(menu(), wantMenu, 'row ' + i);
    tree.actions.hideMenu();
  }
  // A disabled item does nothing and leaves the menu open.
  tree.select(0);
  tree.actions.openMenu(0, 10, 10);
  document.querySelector('#tree-context-menu [data-action="delete"]').click();
  assert.equal(menuShown(), true);
  // The keys say why in the status line.
  for (const key of ['Delete', 'F2']) {
    document.getElementById('tree-status').textContent = '';
    pressInTree(key);
    await new Promise((r) => setTimeout(r, 0));
    assert.equal(document.getElementById('tree-status').textContent, 'sel.root_no_action', key);
  }
  const acting = ['open_explorer', 'open_terminal', 'open_properties', 'delete_path'];
  assert.deepEqual([calls.filter((c) => acting.includes(c.cmd)), deleted], [[], []]);
  assert.equal(document.getElementById('scan-path').value, '/somewhere/else');
});

test('show in folder, terminal and properties say why when nothing opens', async () => {
  const none = { success: false, error: 'Open failed: no file manager and no program for folders is installed' };
  const { tree } = await setup({
    open_explorer: none, open_properties: none,
    open_terminal: () => Promise.reject(new Error('Open failed: no terminal program x-terminal-emulator is installed')),
  });
  const toasts = [];
  window.showToast = (text, kind) => toasts.push([text, kind]);
  for (const [action, reason] of [['explorer', none.error], ['properties', none.error],
    ['terminal', 'Open failed: no terminal program x-terminal-emulator is installed']]) {
    toasts.length = 0;
    await tree.actions.run(action, 2);
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual(toasts, [['Failed: ' + reason, 'error']], action);
  }
});

test('a declined move shows nothing and keeps the row; a failed one says why', async () => {
  const shown = [];
  const { tree } = await setup();
  window.alertDialog = async (m) => { shown.push(m); return true; };
  // What the confirmation answers when the user says no.
  window.app = { deletePath: async () => ({ success: false, cancelled: true, error: 'cancelled' }) };
  await tree.actions.moveToTrash(1);
  assert.deepEqual(shown, []);
  assert.equal(names().length, 4);
  window.app = { deletePath: async () => ({ success: false, error: 'Permission denied' }) };
  await tree.actions.moveToTrash(1);
  assert.deepEqual(shown, ['Failed: Permission denied']);
  assert.equal(names().length, 4);
  await tree.actions.moveToTrash(0);
  assert.equal(shown.length, 1, 'the root has no path, so nothing is asked');
});

// The tree's keys act only while the focus is in the tree: Enter on a
// button elsewhere is that button's (the browser presses it), never an
// open of the tree's selected file.
test('the tree\'s keys act only with the focus in the tree; elsewhere a key is left to what has the focus', async () => {
  let asked = 0;
  const { tree, calls } = await setup({ open_explorer: { success: true } });
  window.app = { deletePath: async () => { asked++; return { success: true }; } };
  tree.select(1);
  const scroll = document.getElementById('tree-scroll');
  assert.equal(scroll.tabIndex, 0, 'the list takes the focus from the keyboard');
  const outside = document.createElement('button');
  document.body.appendChild(outside);
  const dialog = document.createElement('div');
  dialog.setAttribute('role', 'dialog');
  const ok = document.createElement('button');
  dialog.appendChild(ok);
  document.body.appendChild(dialog);
  const places = [
    ['the scan box', document.getElementById('scan-path')], ['a button', outside], ['a breadcrumb part', document.querySelector('.crumb-seg')],
    ['a type filter', document.querySelector('.type-filter')], ['a dialog', ok], ['the page', document.body],
  ];
  for (const [label, at] of places) {
    at.focus();
    for (const key of ['Enter', 'Delete', 'ArrowDown', 'Home', 'End', ' ']) {
      const e = new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
      at.dispatchEvent(e);
      assert.equal(e.defaultPrevented, false, key + ' on ' + label + ' is left to it');
    }
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual([asked, tree.selectedIndex, calls.filter((c) => c.cmd === 'open_explorer').length], [0, 1, 0], label);
  }
  scroll.focus();
  pressInTree('ArrowDown');
  assert.equal(tree.selectedIndex, 3, 'in the tree the keys act');
  pressInTree('Enter');
  pressInTree('Delete');
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual([asked, calls.filter((c) => c.cmd === 'open_explorer').map((c) => c.args.path)], [1, ['/data/c.bin']]);
});

test('revealing a path walks below the scanned root only', async () => {
  const { tree, loader } = await setup();
  tree.expanded.clear();
  loader.parentMap.clear();
  loader.completeChildren.clear();
  await tree.actions.reveal('/somewhere/else/c.bin');
  assert.equal(tree.selectedIndex, null);
  // The tree's own entry point, as the Tools' result lists use it.
  await tree.reveal('/data/c.bin');
  assert.equal(tree.selectedIndex, 3);
  assert.ok(tree.expanded.has(0));
  assert.equal(document.getElementById('tree-status').textContent, 'status.jumped');
});

// The real tables behind a lookup whose
// language the test switches.
async function realTexts(t) {
  const { readFileSync } = await import('node:fs');
  const vm = await import('node:vm');
  const ctx = { window: {} };
  for (const name of ['en', 'de', 'fr']) {
    vm.runInNewContext(readFileSync(new URL('../../frontend/i18n/' + name + '.js', import.meta.url), 'utf8'), ctx);
  }
  const tables = ctx.window.I18N_DATA;
  const lang = { code: 'en' };
  window.__ = (key) => (key in tables[lang.code] ? tables[lang.code][key] : key);
  window.t = window.__;
  setPageLanguage(() => lang.code);
  t.after(() => setPageLanguage(null));
  // The boot has the status line follow the language.
  followLocale(window);
  const switchTo = (code) => {
    lang.code = code;
    window.dispatchEvent(new window.CustomEvent('locale-changed', { detail: { locale: code, raw: code } }));
  };
  return { switchTo };
}

test('the status line follows a language change and counts its items in each language\'s plural', async (t) => {
  const { tree } = await setup();
  const { switchTo } = await realTexts(t);
  const status = () => document.getElementById('tree-status').textContent;
  await tree.rebuild();
  assert.equal(status(), '4 items visible');
  switchTo('de');
  assert.equal(status(), '4 Einträge sichtbar');
  assert.equal(document.getElementById('tree-status').hasAttribute('data-i18n'), false);
  // An emptied list with every chunk in: English counts zero as plural, French as singular.
  switchTo('en');
  tree.clear();
  tree._writeStatus();
  assert.equal(status(), '0 items visible');
  switchTo('fr');
  assert.equal(status(), '0 élément visible');
  // One item is singular in English and German alike.
  tree.visibleNodes = [0];
  for (const [code, text] of [['en', '1 item visible'], ['de', '1 Eintrag sichtbar']]) {
    switchTo(code);
    tree._writeStatus();
    assert.equal(status(), text);
  }
  switchTo('en');
  await tree.rebuild();
  tree.select(2);
  assert.equal(document.getElementById('sel-type').textContent, 'File');
  await tree.actions.run('copy', 2);
  assert.equal(status(), 'Copied: /data/b.bin');
  switchTo('de');
  assert.equal(status(), 'Kopiert: /data/b.bin', 'a later message is re-made, not replaced by the tree count');
  assert.equal(document.getElementById('sel-type').textContent, 'Datei');
});

test('rows reused while scrolling show only their new node', async () => {
  freshDom();
  // Folders and files alternate, with sizes falling in list order, so every
  // reused row changes its name, toggle and size.
  const big = [{ name: '', parent: 4294967295, node_type: 0, size: 1e6, depth: 0, file_count: 300, dir_count: 150 }];
  for (let k = 1; k <= 300; k++) {
    big.push(row(`n${k}`, 0, { size: 1000 - k, node_type: k % 2 ? 0 : 1, file_count: k % 2 ? 1 : 0 }));
  }
  fakeHost({
    load_settings: {}, save_settings: { success: true },
    get_chunk: () => ({ chunk_id: 0, total_chunks: 1, total_nodes: big.length, start_index: 0, nodes: big.map((n) => ({ ...n })) }),
    get_children: (a) => big.map((n, i) => ({ ...n, arena_index: i })).filter((n) => n.parent === a.nodeIndex),
  });
  const { tree, loader } = await openTree(big.length, 1, 1);
  const scroller = document.getElementById('tree-scroll');
  for (const top of [26 * 120, 26 * 280, 0]) {
    scroller.scrollTop = top;
    scroller.dispatchEvent(new window.Event('scroll'));
    const rows = [...scroller.querySelectorAll('.tree-row')];
    assert.ok(rows.length > 20, `rows at ${top}`);
    for (const r of rows) {
      const k = Number(r.getAttribute('data-index'));
      const node = big[k];
      assert.equal(r.querySelector('.node-name').textContent, node.name || 'tree.root');
      assert.equal(r.querySelector('.toggle').textContent, node.node_type === 0 ? (k === 0 ? '▼' : '▶') : '');
      assert.equal(r.querySelectorAll('.node-name').length, 1);
    }
    // Rows that left the window are hidden spares, never shown with stale texts.
    for (const spare of scroller.querySelectorAll('.tree-row-spare')) assert.equal(spare.style.display, 'none');
  }
});

// A back end that pages child lists as get_children does with "limit".
function pagedChildren(nodes, asked) {
  return (a) => {
    asked.push(a);
    const kids = nodes.map((n, i) => ({ ...n, arena_index: i })).filter((n) => n.parent === a.nodeIndex);
    if (a.limit === undefined) return kids;
    const sign = a.sortOrder === 'asc' ? 1 : -1;
    kids.sort((x, y) => sign * (x.size - y.size) || x.arena_index - y.arena_index);
    const from = Math.min(a.offset || 0, kids.length);
    return { offset: from, rows: kids.slice(from, from + a.limit), total: kids.length };
  };
}

test('a huge folder opens with one page of rows, ends it with its own "more" row and keeps its siblings', async () => {
  freshDom();
  const FILES = 20000;
  const nodes = [
    { name: '', parent: 4294967295, node_type: 0, size: 1e9, depth: 0, file_count: FILES + 1, dir_count: 3 },
    { name: 'huge', parent: 0, node_type: 0, size: 1e8, depth: 1, file_count: FILES, dir_count: 1 },
    { name: 'later', parent: 0, node_type: 0, size: 10, depth: 1, file_count: 1, dir_count: 1 },
  ];
  for (let k = 0; k < FILES; k++) nodes.push(row('f' + k, 1, { size: 1 + k, depth: 2 }));
  nodes.push(row('inside-later', 2, { size: 5, depth: 2 }));
  const asked = [];
  fakeHost({
    load_settings: {}, save_settings: { success: true },
    // Chunk 0 holds the top of the tree only; the files come as children.
    get_chunk: () => ({ chunk_id: 0, total_chunks: 3, total_nodes: nodes.length, start_index: 0, nodes: nodes.slice(0, 3).map((n) => ({ ...n })) }),
    get_children: pagedChildren(nodes, asked),
  });
  const { tree, loader } = await openTree(nodes.length, 3, 1);
  await tree.toggleExpand(1);
  assert.ok(asked.length > 0 && asked.every((a) => a.limit > 0 && a.limit <= 5000), JSON.stringify(asked.map((a) => a.limit)));
  const huge = asked.find((a) => a.nodeIndex === 1);
  assert.deepEqual([huge.sortBy, huge.sortOrder], ['size', 'desc']);
  // The root, huge, its first 5,000 files, and later: no sibling is lost.
  assert.equal(tree.visibleNodes.length, 5003);
  assert.equal(loader.getNode(tree.visibleNodes.at(-1)).name, 'later');
  // The largest files first, from the back end's sorted page.
  assert.equal(loader.getNode(tree.visibleNodes[2]).name, 'f19999');
  assert.equal(tree.hiddenCount, 0);
  const scroller = document.getElementById('tree-scroll');
  scroller.scrollTop = 26 * 5000;
  scroller.dispatchEvent(new window.Event('scroll'));
  const rowsNow = [...scroller.querySelectorAll('.tree-row')].sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top));
  const more = rowsNow.findIndex((r) => r.classList.contains('tree-more-row'));
  assert.ok(more >= 0, 'the folder page ends with a row that counts what it leaves out');
  assert.equal(rowsNow[more].textContent, '… 15,000 more entries not shown');
  assert.equal(rowsNow[more].hasAttribute('data-index'), false);
  assert.equal(rowsNow[more - 1].querySelector('.node-name').textContent, 'f15000');
  assert.equal(rowsNow[more + 1].querySelector('.node-name').textContent, 'later');
  // A new order asks the back end for the page of that order.
  tree.sortDesc = false;
  await tree.rebuild();
  assert.equal(asked.at(-1).sortOrder, 'asc');
  assert.deepEqual(tree.visibleNodes.slice(0, 4).map((i) => loader.getNode(i).name), ['', 'later', 'huge', 'f0']);
});

test('the name filter keeps every folder above a match the page has not loaded', async () => {
  freshDom();
  const nodes = [
    { name: '', parent: 4294967295, node_type: 0, size: 100, depth: 0, file_count: 3, dir_count: 2 },
    { name: 'doc', parent: 0, node_type: 0, size: 60, depth: 1, file_count: 1, dir_count: 1 },
    { name: 'misc', parent: 0, node_type: 0, size: 30, depth: 1, file_count: 1, dir_count: 0 },
    row('readme.txt', 0, { size: 10 }),
    // Past chunk 0: never stored by the page.
    { name: 'spec', parent: 1, node_type: 0, size: 60, depth: 2, file_count: 1, dir_count: 0 },
    row('all.html', 4, { size: 60, depth: 3 }),
    row('other.bin', 2, { size: 30, depth: 2 }),
  ];
  const searched = [];
  fakeHost({
    load_settings: {}, save_settings: { success: true },
    get_chunk: () => ({ chunk_id: 0, total_chunks: 2, total_nodes: nodes.length, start_index: 0, nodes: nodes.slice(0, 4).map((n) => ({ ...n })) }),
    get_children: pagedChildren(nodes, []),
    search_tree: (a) => {
      searched.push(a);
      return a.query === 'all' ? [{ idx: 5, name: 'all.html', ancestors: [0, 1, 4] }] : [];
    },
  });
  const loader = new ChunkLoader();
  const tree = new TreeView('tree-viewport', loader, { win: window, trash: pageTrash(loader) });
  loader.prepare(nodes.length, 2, 7, '/data');
  await loader.loadChunk(0);
  tree.expanded.add(0);
  const input = document.getElementById('tree-filter');
  input.value = ' ALL ';
  input.dispatchEvent(new window.Event('input'));
  await tree.rebuild();
  assert.deepEqual(searched.at(-1), { query: 'all', limit: 5000, ancestors: true, scanId: 7 });
  assert.deepEqual(names(), ['tree.root', 'doc']);
  await tree.toggleExpand(1);
  await tree.toggleExpand(4);
  assert.deepEqual(names(), ['tree.root', 'doc', 'spec', 'all.html']);
  assert.equal(searched.length, 1, 'one search per filter text');
});

test('keyboard: Right opens then enters a folder, Left goes back, Enter opens, Shift+F10 and Menu open the menu', async () => {
  const { tree } = await setup();
  const press = pressInTree;
  document.getElementById('tree-scroll').focus();
  const settle = () => new Promise((r) => setTimeout(r, 0));
  tree.select(0);
  press('ArrowRight');
  await settle();
  assert.equal(tree.expanded.has(0), true, 'an open folder stays open');
  assert.equal(tree.selectedIndex, 2, 'and the first child is selected');
  press('ArrowLeft');
  assert.equal(tree.selectedIndex, 0);
  press('Enter');
  await settle();
  assert.equal(tree.expanded.has(0), true, 'Enter on an open folder leaves it open');
  press('ArrowLeft');
  await settle();
  assert.equal(tree.expanded.has(0), false);
  press('ArrowRight');
  await settle();
  assert.equal(tree.expanded.has(0), true);
  tree.select(1);
  const menu = () => document.getElementById('tree-context-menu');
  press('F10', { shiftKey: true });
  assert.equal(menu().style.display, 'block');
  assert.equal(menu().querySelector('[data-action="scan-here"]').hidden, true, 'a file cannot be scanned');
  tree.actions.hideMenu();
  tree.select(0);
  press('ContextMenu');
  assert.equal(menu().style.display, 'block');
  assert.equal(menu().querySelector('[data-action="scan-here"]').hidden, false);
});

test('the "more entries" row stands for no node: clicks on it select, open and scroll nothing', async () => {
  freshDom();
  const FILES = 5003;
  const nodes = [
    { name: '', parent: 4294967295, node_type: 0, size: 1e9, depth: 0, file_count: FILES, dir_count: 1 },
    { name: 'huge', parent: 0, node_type: 0, size: 1e8, depth: 1, file_count: FILES, dir_count: 0 },
  ];
  for (let k = 0; k < FILES; k++) nodes.push(row('f' + k, 1, { size: 1 + k, depth: 2 }));
  const calls = fakeHost({
    load_settings: {}, save_settings: { success: true }, open_explorer: { success: true },
    get_chunk: () => ({ chunk_id: 0, total_chunks: 2, total_nodes: nodes.length, start_index: 0, nodes: nodes.slice(0, 2).map((n) => ({ ...n })) }),
    get_children: pagedChildren(nodes, []),
  });
  const { tree, loader } = await openTree(nodes.length, 2, 1);
  await tree.toggleExpand(1);
  tree.select(5);
  const scroller = document.getElementById('tree-scroll');
  scroller.scrollTop = 26 * 5000;
  scroller.dispatchEvent(new window.Event('scroll'));
  const more = scroller.querySelector('.tree-more-row');
  assert.ok(more, 'the folder page ends with its "more" row');
  for (const type of ['click', 'dblclick', 'contextmenu']) {
    more.querySelector('.node-name').dispatchEvent(new window.MouseEvent(type, { bubbles: true, cancelable: true }));
    await new Promise((r) => setTimeout(r, 0));
    assert.equal(tree.selectedIndex, 5, type + ' keeps the selection');
    assert.equal(scroller.scrollTop, 26 * 5000, type + ' keeps the scroll position');
  }
  assert.deepEqual(calls.filter((c) => c.cmd === 'open_explorer'), []);
  assert.equal(tree.expanded.has(0), true, 'the root stays open');
  assert.notEqual(document.getElementById('tree-context-menu')?.style.display, 'block');
});

test('rows and the Selection card write numbers in the page\'s language', async (t) => {
  const { tree } = await setup();
  setPageLanguage(() => 'de');
  t.after(() => setPageLanguage(null));
  tree.vs.refresh();
  const cells = (i) => [...document.querySelectorAll('#tree-scroll .tree-row[data-index="' + i + '"] span')]
    .filter((s) => /node-(pct|size|files)/.test(s.className)).map((s) => s.textContent);
  assert.deepEqual(cells(2), ['50,0\u00a0%', '150 B', '—']);
  tree.loader.getNode(0).file_count = 1234567;
  tree.select(0);
  assert.deepEqual(cells(0), ['100,0\u00a0%', '300 B', '1.234.567']);
  assert.equal(document.getElementById('sel-files').textContent, '1.234.567');
});

// A chain of folders `depth` deep under the root, each named long enough
// that the whole chain cannot fit on one line.
function deepNodes(depth) {
  const nodes = [{ name: '', parent: 4294967295, node_type: 0, size: 1000, depth: 0, file_count: 1, dir_count: depth }];
  for (let d = 1; d <= depth; d++) nodes.push({ name: 'level-' + d, parent: d - 1, node_type: d === depth ? 1 : 0, size: 1000 - d, depth: d, file_count: 1, dir_count: depth - d });
  return nodes;
}

// Keys pressed faster than a folder opens are all taken, in order: Right
// opens a folder while the back end is asked for its children, and the Down
// pressed meanwhile moves into the folder as it is once open, not through
// the list as it was. Here every key is pressed before the first folder has
// opened. (The end-to-end test walks 200 levels at 15 ms a key; 60 show the
// same here, where each level redraws a 60-segment breadcrumb in jsdom.)
test('Right and Down pressed faster than folders open walk down 60 levels', async () => {
  freshDom();
  const depth = 61;
  const nodes = deepNodes(depth);
  let asked = 0;
  fakeHost({
    load_settings: {}, save_settings: { success: true },
    get_chunk: () => ({ chunk_id: 0, total_chunks: 1, total_nodes: 2, start_index: 0, nodes: nodes.slice(0, 2).map((n) => ({ ...n })) }),
    // Each folder's children come a little later, as from a busy back end.
    get_children: (a) => new Promise((resolve) => setTimeout(() => {
      asked++;
      resolve(nodes.map((n, i) => ({ ...n, arena_index: i })).filter((n) => n.parent === a.nodeIndex));
    }, 0)),
  });
  const { tree, loader } = await openTree(nodes.length, 1, 1);
  tree.select(1);
  document.getElementById('tree-scroll').focus();
  for (let k = 0; k < depth - 1; k++) {
    pressInTree('ArrowRight');
    pressInTree('ArrowDown');
  }
  for (let i = 0; i < 5000 && tree.selectedIndex !== depth; i++) await new Promise((r) => setTimeout(r, 1));
  assert.equal(tree.selectedIndex, depth, `stopped at level ${tree.selectedIndex} after ${asked} folders were opened`);
  assert.equal(tree.expanded.size, depth, 'the root and every folder on the way are open');
});

test('a deep selection keeps the breadcrumb on one line and its row in view', async (t) => {
  const realRect = window.HTMLElement.prototype.getBoundingClientRect;
  t.after(() => { window.HTMLElement.prototype.getBoundingClientRect = realRect; });
  for (const [depth, elided] of [[3, false], [200, true]]) {
    freshDom();
    const nodes = deepNodes(depth);
    fakeHost({
      load_settings: {}, save_settings: { success: true },
      get_chunk: () => ({ chunk_id: 0, total_chunks: 1, total_nodes: nodes.length, start_index: 0, nodes: nodes.map((n) => ({ ...n })) }),
      get_children: (a) => nodes.map((n, i) => ({ ...n, arena_index: i })).filter((n) => n.parent === a.nodeIndex),
    });
    // Layout the document has not got: a segment is 7 px a character, the
    // breadcrumb 400 px wide, and the list loses height while it shows.
    const bc = document.getElementById('tree-breadcrumb');
    const scroller = document.getElementById('tree-scroll');
    Object.defineProperty(bc, 'clientWidth', { get: () => 400 });
    Object.defineProperty(scroller, 'clientHeight', { get: () => (bc.hidden ? 600 : 80) });
    const widthOf = (e) => (e.hidden || !bc.contains(e) ? 0 : 7 * e.textContent.length);
    // The last name may shrink (the line's flex box squeezes it while the
    // line overflows, down to two letters); its scroll width stays whole.
    const overflow = () => Math.max(0, [...bc.children].reduce((sum, e) => sum + widthOf(e), 0) - 400);
    window.HTMLElement.prototype.getBoundingClientRect = function rect() {
      const squeezed = this.classList.contains('last') ? Math.max(14, widthOf(this) - overflow()) : widthOf(this);
      const w = this === bc ? 400 : squeezed;
      return { width: w, height: 16, left: 0, right: w, top: 0, bottom: 16, x: 0, y: 0 };
    };
    Object.defineProperty(window.HTMLElement.prototype, 'scrollWidth', { get() { return widthOf(this); }, configurable: true });
    t.after(() => { delete window.HTMLElement.prototype.scrollWidth; });
    Object.defineProperty(bc, 'scrollWidth', { get: () => [...bc.children].reduce((s, e) => s + widthOf(e), 0) });
    const loader = new ChunkLoader();
    const tree = new TreeView('tree-viewport', loader, { win: window, trash: pageTrash(loader) });
    loader.prepare(nodes.length, 1, 1, '/data');
    await loader.loadChunk(0);
    for (let d = 0; d < depth; d++) tree.expanded.add(d);
    await tree.rebuild();
    tree.select(depth);
    const label = 'depth ' + depth;
    const shown = [...bc.children].filter((e) => !e.hidden);
    assert.ok(bc.scrollWidth <= 400, label + ': one line, ' + bc.scrollWidth + ' px');
    assert.equal(shown[0].textContent, 'tree.root', label);
    assert.equal(shown.at(-1).textContent, 'level-' + depth, label);
    assert.equal(!!bc.querySelector('.crumb-ellipsis'), elided, label);
    assert.ok(shown.every((e, k) => (k % 2 === 1) === (e.textContent === '/')), label + ': ' + shown.map((e) => e.textContent).join(' '));
    // The levels kept after the gap are the last ones, in order.
    const names = shown.filter((e) => e.classList.contains('crumb-seg')).map((e) => e.textContent).slice(1);
    const tail = nodes.slice(-names.length).map((n) => n.name);
    assert.deepEqual(names, tail, label);
    assert.ok(names.length >= (elided ? 3 : depth), label + ' keeps ' + names.length + ' levels');
    // The selected row lies inside the list as it is once the breadcrumb shows.
    const top = depth * 26;
    assert.ok(top >= scroller.scrollTop && top + 26 <= scroller.scrollTop + scroller.clientHeight,
      label + ': row at ' + top + ', view ' + scroller.scrollTop + '+' + scroller.clientHeight);
    // A click on a kept ancestor still selects it.
    if (names.length > 1) {
      shown.filter((e) => e.classList.contains('crumb-seg')).at(-2).click();
      assert.equal(tree.selectedIndex, depth - 1, label);
    }
  }
});

// The icons of the types the page asked for before (at start, or for an
// earlier list) are drawn with the rows' first frame; a type met for the
// first time shows its emoji and takes the shell's icon when it comes.
test('a built list shows the icons known before it from its first frame, and a new type\'s icon when it comes', async (t) => {
  const { IconCache, warmIcons, sharedIconCache } = await import('../../frontend/js/tree/icon-cache.js');
  const load = IconCache.prototype._load;
  t.after(() => { IconCache.prototype._load = load; });
  // The shell's icons arrive a moment after they are asked for; "bin" is held until the test lets it go.
  const bin = deferred();
  IconCache.prototype._load = (key) => (key === 'bin' ? bin.promise : new Promise((resolve) => setTimeout(() => resolve('data:image/png;base64,' + key), 5)))
  // Each window has its own icon cache: this one's list was built before
  // any icon was known; the cache is then warmed as the page does once it
  // has booted ("bin" is no start-up type, asked by that first list).
  const { tree, loader } = await setup();
  await warmIcons(window);
  assert.equal(sharedIconCache(window).peek('x.txt', false), 'data:image/png;base64,txt');
  // Every row's first drawn icon is recorded.
  const first = new Map();
  const watch = new MutationObserver(() => {
    for (const r of document.querySelectorAll('#tree-scroll .tree-row')) {
      const name = r.querySelector('.node-name').textContent;
      if (!first.has(name)) first.set(name, r.querySelector('.icon img')?.getAttribute('src') || r.querySelector('.icon').textContent);
    }
  });
  loader.prepare(4, 1, 4, '/data');
  await loader.loadChunk(0);
  tree.expanded.add(0);
  const show = await tree.build();
  watch.observe(document.getElementById('tree-scroll'), { subtree: true, childList: true, characterData: true });
  show();
  await new Promise((r) => setTimeout(r, 0));
  watch.disconnect();
  assert.deepEqual([...first.entries()].sort(), [
    ['<img src=x onerror=alert(1)>.txt', 'data:image/png;base64,txt'],
    ['b.bin', '📄'],
    ['c.bin', '📄'],
    ['tree.root', 'data:image/png;base64,__folder__'],
  ]);
  bin.resolve('data:image/png;base64,bin');
  await new Promise((r) => setTimeout(r, 0));
  const icons = [...document.querySelectorAll('#tree-scroll .tree-row .icon')];
  assert.deepEqual(icons.map((i) => i.querySelector('img')?.getAttribute('src')),
    ['data:image/png;base64,__folder__', 'data:image/png;base64,bin', 'data:image/png;base64,txt', 'data:image/png;base64,bin']);
});

// A shell that never answers an icon holds no list back: the rows are built
// and shown with their emoji.
test('a list is built and shown without waiting for an icon reply that never comes', async (t) => {
  const { IconCache } = await import('../../frontend/js/tree/icon-cache.js');
  const load = IconCache.prototype._load;
  t.after(() => { IconCache.prototype._load = load; });
  IconCache.prototype._load = () => new Promise(() => {});
  const { tree, loader } = await setup();
  loader.prepare(4, 1, 5, '/data');
  await loader.loadChunk(0);
  tree.expanded.add(0);
  // Far longer than any build of four rows; a build that waited on the icons would not be in by then.
  const built = await Promise.race([tree.build(), new Promise((r) => setTimeout(() => r('still waiting'), 1000))]);
  assert.equal(typeof built, 'function', 'the build waited on the icons');
  built();
  assert.deepEqual([...document.querySelectorAll('#tree-scroll .tree-row .icon')].map((i) => i.textContent), ['📁', '📄', '📝', '📄']);
});

// A tree of one folder holding `count` files, largest first by index.
async function longList(count) {
  freshDom();
  window.showToast = () => {};
  const nodes = [{ name: '', parent: 4294967295, node_type: 0, size: 1e9, depth: 0, file_count: count, dir_count: 1 }];
  for (let k = 0; k < count; k++) nodes.push(row('f' + k, 0, { size: 1e6 - k }));
  const calls = fakeHost({
    load_settings: {}, save_settings: { success: true }, open_explorer: { success: true },
    get_chunk: () => ({ chunk_id: 0, total_chunks: 1, total_nodes: nodes.length, start_index: 0, nodes: nodes.map((n) => ({ ...n })) }),
    get_children: pagedChildren(nodes, []),
  });
  const { tree, loader } = await openTree(nodes.length, 1, 1);
  return { tree, loader, calls };
}

// The list is 600 px high: rows at positions 0 to 22 lie wholly in it, 23
// in part. A row picked with the pointer stays where it is; a key, or a
// selection made elsewhere, scrolls only a row not wholly in view: a key
// just far enough, another view's selection to a third of the way down.
test('a row picked with the pointer never moves; other selections scroll only a row out of view', async () => {
  let scroller;
  const at = (pos) => scroller.querySelector('.tree-row[data-index="' + pos + '"] .node-name');
  const mouse = (type) => (pos) => at(pos).dispatchEvent(new window.MouseEvent(type, { bubbles: true, cancelable: true }));
  const cases = [
    // [what, start scrollTop, selected before, act, scrollTop after, selected after]
    ['a click on the last whole row', 0, null, () => mouse('click')(22), 0, 22],
    ['a click on a row partly in view', 0, null, () => mouse('click')(23), 0, 23],
    ['a right click', 0, null, () => mouse('contextmenu')(21), 0, 21],
    ['a double click', 0, 20, () => { mouse('click')(20); mouse('dblclick')(20); }, 0, 20],
    ['a click on the first row of a scrolled list', 13, null, () => mouse('click')(1), 13, 1],
    ['Down past the foot', 0, 22, () => pressInTree('ArrowDown'), 24 * 26 - 600, 23],
    ['Up past the top', 26 * 10, 10, () => pressInTree('ArrowUp'), 26 * 9, 9],
    ['Down within the view', 0, 5, () => pressInTree('ArrowDown'), 0, 6],
    ['End', 0, 1, () => pressInTree('End'), 100 * 26 + 26 - 600, 100],
    ['another view\'s row out of view', 0, null, (tree) => tree.select(80), 80 * 26 - 200, 80],
    ['another view\'s row in view', 26 * 70, null, (tree) => tree.select(80), 26 * 70, 80],
  ];
  for (const [label, startTop, before, act, wantTop, wantSel] of cases) {
    const { tree, calls } = await longList(100);
    scroller = document.getElementById('tree-scroll');
    scroller.scrollTop = startTop;
    scroller.dispatchEvent(new window.Event('scroll'));
    if (before !== null) tree.select(before);
    assert.equal(scroller.scrollTop, startTop, label + ': set-up');
    scroller.focus();
    act(tree);
    // A key's selection is drawn in the next frame.
    await new Promise((r) => window.requestAnimationFrame(() => setTimeout(r, 0)));
    assert.equal(tree.selectedIndex, wantSel, label);
    assert.equal(scroller.scrollTop, wantTop, label);
    const highlighted = [...scroller.querySelectorAll('.tree-row.selected')].map((r) => r.getAttribute('data-index'));
    assert.deepEqual(highlighted, [String(wantSel)], label + ': the row highlighted');
    if (label === 'a double click') assert.deepEqual(calls.filter((c) => c.cmd === 'open_explorer').map((c) => c.args.path), ['/data/f19']);
  }
});

// Keys at the speed of a frame: a burst of Downs, past the list's foot,
// reads nothing of the layout (no forced layout per key) and draws no row
// again but the one scrolled in; the highlight moves at once, the Selection
// card and the breadcrumb follow at most once per frame, and once the keys
// pause, for the last row.
test('keys move the highlight at once, read no layout, and the card follows once the keys pause', async (t) => {
  const { tree } = await longList(100);
  const scroller = document.getElementById('tree-scroll');
  tree.select(10);
  scroller.focus();
  await new Promise((r) => window.requestAnimationFrame(r));
  const reads = [];
  const watch = (target, prop) => {
    const own = Object.getOwnPropertyDescriptor(target, prop);
    let proto = target;
    let desc = own;
    while (!desc && (proto = Object.getPrototypeOf(proto))) desc = Object.getOwnPropertyDescriptor(proto, prop);
    Object.defineProperty(target, prop, { configurable: true, get() { reads.push(prop); return desc.get ? desc.get.call(this) : desc.value; },
      set(v) { if (desc.set) desc.set.call(this, v); } });
    t.after(() => { if (own) Object.defineProperty(target, prop, own); else delete target[prop]; });
  };
  for (const prop of ['clientHeight', 'clientWidth', 'scrollTop', 'scrollHeight', 'offsetHeight', 'offsetWidth', 'scrollWidth']) watch(scroller, prop);
  for (const prop of ['clientWidth', 'scrollWidth']) watch(document.getElementById('tree-breadcrumb'), prop);
  const rect = window.HTMLElement.prototype.getBoundingClientRect;
  window.HTMLElement.prototype.getBoundingClientRect = function counted() { reads.push('getBoundingClientRect'); return rect.call(this); };
  t.after(() => { window.HTMLElement.prototype.getBoundingClientRect = rect; });
  const drawn = [];
  const render = tree.vs.opts.renderCell;
  tree.vs.opts.renderCell = (p, el) => { drawn.push(p); render(p, el); };
  const cards = [];
  const follow = tree._afterSelection.bind(tree);
  tree._afterSelection = () => { cards.push(tree.selectedIndex); follow(); };

  const frame = () => new Promise((r) => window.requestAnimationFrame(() => r()));
  const highlighted = () => [...scroller.querySelectorAll('.tree-row.selected')].map((r) => r.getAttribute('data-index'));
  for (let k = 0; k < 5; k++) pressInTree('ArrowDown');
  assert.deepEqual(reads, [], 'nothing read from the layout');
  assert.equal(tree.selectedIndex, 15, 'the keys moved the selection at once');
  // The next frame draws the five keys together; the card and the
  // breadcrumb (which lay the page out) follow the first key in that frame.
  await frame();
  assert.deepEqual(highlighted(), ['15'], 'the highlight drawn in the next frame');
  // Row 15 lay wholly in view already: the list did not scroll, no row was drawn again.
  assert.deepEqual(drawn, []);
  assert.ok(cards.length <= 1, 'followed per frame, not per key: ' + cards);
  // Down past the foot: the list scrolls by one row, the row scrolled in is drawn.
  tree.select(22);
  drawn.length = 0;
  reads.length = 0;
  pressInTree('ArrowDown');
  await frame();
  assert.equal(tree.vs.scrollTop, 24 * 26 - 600);
  assert.deepEqual(highlighted(), ['23']);
  assert.ok(drawn.length <= 1, 'rows drawn: ' + drawn);
  assert.deepEqual(reads.filter((r) => r === 'scrollTop' || r === 'clientHeight'), [], 'the list scrolled by arithmetic');
  await new Promise((r) => setTimeout(r, 300));
  assert.ok(cards.at(-1) === 23, 'followed once the keys paused, for the last row: ' + cards);
  assert.equal(document.getElementById('sel-name').textContent, 'f22');
});

// A jump (the jump search, a diagram tile) to a row past its folder's page
// shows that row, highlighted alone; a row a filter hides is not selected,
// and the jump says why.
test('a jump past a folder\'s page shows its row; one a filter hides says so and selects nothing', async () => {
  const FILES = 5003;
  freshDom();
  const toasts = [];
  window.showToast = (text, kind) => toasts.push([text, kind]);
  window.t = englishFor('toast.failed', 'tree.not_shown', 'tree.jump_not_shown');
  const nodes = [
    { name: '', parent: 4294967295, node_type: 0, size: 1e9, depth: 0, file_count: FILES, dir_count: 1 },
    { name: 'huge', parent: 0, node_type: 0, size: 1e8, depth: 1, file_count: FILES, dir_count: 0 },
  ];
  for (let k = 0; k < FILES; k++) nodes.push(row('f' + k, 1, { size: 1 + k, depth: 2 }));
  fakeHost({
    load_settings: {}, save_settings: { success: true },
    get_chunk: () => ({ chunk_id: 0, total_chunks: 2, total_nodes: nodes.length, start_index: 0, nodes: nodes.slice(0, 2).map((n) => ({ ...n })) }),
    get_children: pagedChildren(nodes, []),
  });
  const { tree, loader } = await openTree(nodes.length, 2, 1);
  await tree.toggleExpand(1);
  const first = tree.visibleNodes[2];
  tree.select(first);
  const scroller = document.getElementById('tree-scroll');
  const highlighted = () => [...scroller.querySelectorAll('.tree-row.selected .node-name')].map((e) => e.textContent);
  assert.deepEqual(highlighted(), ['f5002']);

  await tree.reveal('/data/huge/f1');
  const target = 3;
  assert.equal(tree.selectedIndex, target);
  assert.ok(tree.visibleNodes.includes(target), 'the row is listed');
  assert.deepEqual(highlighted(), ['f1'], 'and highlighted alone');
  const top = tree.items.indexOf(target) * 26;
  assert.ok(top >= scroller.scrollTop && top + 26 <= scroller.scrollTop + 600, 'in view');
  const more = [...scroller.querySelectorAll('.tree-more-row')].map((r) => r.textContent);
  assert.deepEqual(more, ['… 2 more entries not shown'], 'the rest is still counted');
  assert.deepEqual(toasts, []);

  // A type filter hides every file: the jump selects nothing and says so.
  document.querySelector('.type-filter[data-ext="all"]').setAttribute('data-ext', 'pdf');
  document.querySelector('.type-filter').click();
  await tree.rebuild();
  tree.select(1);
  await tree.reveal('/data/huge/f7');
  assert.equal(tree.selectedIndex, 1, 'the selection stays');
  assert.deepEqual(highlighted(), ['huge']);
  assert.equal(toasts.length, 1);
  assert.equal(toasts[0][1], 'warning');
  assert.match(toasts[0][0], /\/data\/huge\/f7/);
});

// jsdom lays nothing out: each figure cell is given the widths the window
// would measure, its text's and its box's, as a narrow column draws it.
const measured = (cell, textWidth, boxWidth) => {
  Object.defineProperty(cell, 'scrollWidth', { value: textWidth, configurable: true });
  Object.defineProperty(cell, 'clientWidth', { value: boxWidth, configurable: true });
};
const hover = (cell) => cell.dispatchEvent(new window.MouseEvent('mouseover', { bubbles: true }));

test('a figure its column cuts is a figure cell (its cut text ends in an ellipsis) and shows whole in its tooltip', async () => {
  const { tree } = await setup();
  const rowEl = document.querySelector('#tree-scroll .tree-row[data-index="2"]');
  const cells = ['pct', 'size', 'files', 'dirs', 'date'].map((c) => rowEl.querySelector('.node-' + c));
  for (const cell of cells) assert.ok(cell.classList.contains('figure-cell'), cell.className);
  assert.equal(rowEl.querySelector('.node-name').classList.contains('figure-cell'), false);
  // [what, the text's width, the box's width, its tooltip]
  const cases = [
    ['cut by a column dragged narrow', 62, 40, (cell) => cell.textContent],
    ['as wide as its box', 40, 40, () => null],
    ['narrower than its box', 30, 80, () => null],
  ];
  for (const [what, text, box, tip] of cases) {
    for (const cell of cells) {
      measured(cell, text, box);
      hover(cell);
      assert.equal(cell.getAttribute('title'), tip(cell), `${cell.className}, ${what}`);
    }
  }
  // Over a figure that fits, the row's own tooltip (its path) is what shows.
  assert.equal(rowEl.title, '/data/b.bin');
  // A row drawn again for another node while its figure was cut: the
  // tooltip follows the new figure, never the old one.
  const size = rowEl.querySelector('.node-size');
  measured(size, 62, 40);
  hover(size);
  assert.equal(size.title, '150 B');
  tree.sortBy = 'name';
  tree.sortDesc = false;
  await tree.rebuild();
  assert.ok(size.isConnected, 'the row element is reused');
  assert.equal(size.textContent, '100 B', 'the row draws another node');
  assert.equal(size.getAttribute('title'), '100 B', 'the tooltip follows the row\'s new figure');
});
