import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeClock } from './document-support.mjs';
import { fakeHost } from './host-support.mjs';
import { servicesThroughWindow, translateWith } from './translator-support.mjs';

// The page's translator over the English table.
translateWith('en');

// This file's window.showToast and dialogs are the page's services.
servicesThroughWindow();

const HTML = `<!doctype html><html lang="en-US"><body>
<div id="stats-content"><span id="stat-files">-</span><span id="stat-dirs">-</span><span id="stat-size">-</span><span id="stat-time">-</span></div>
<table id="topfiles-table"><thead><tr><th>#</th></tr></thead><tbody id="topfiles-body"></tbody></table>
<div id="tree-status" class="status-bar"></div></body></html>`;

installDom(HTML);
const { StatsPanel, formatDuration, ageBarWidth } = await import('../../frontend/js/panels/stats-panel.js');
const { TopFilesPanel, topFileEmoji, badgeFor } = await import('../../frontend/js/panels/top-files.js');
const { pageState } = await import('../../frontend/js/lib/page-state.js');
const { ChunkLoader } = await import('../../frontend/js/tree/chunk-loader.js');
const { makeMoveToTrash } = await import('../../frontend/js/ui/move-to-trash.js');

// A page of the panels on a clock of its own: an icon the fake host does
// not answer is asked again after a wait, and on a real clock that ask
// would land in a later test's host and be counted there.
function panelsPage() {
  const w = installDom(HTML);
  fakeClock(w);
  return w;
}

const text = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);

test('durations and age bars', () => {
  const cases = [[999, '999 ms'], [1000, '1.00 s'], [60000, '1m 0.0s'], [125400, '2m 5.4s'], [undefined, '0 ms']];
  for (const [ms, expected] of cases) assert.equal(formatDuration(ms), expected);
  assert.deepEqual([0.5, 50, 150].map(ageBarWidth), [2, 50, 100]);
});

test('summary totals, insights as text, and the fallback without insights', () => {
  panelsPage();
  const panel = new StatsPanel({ win: window });
  panel.render({
    total_files: 1234567, total_dirs: 3, total_size: 2048, scan_time_ms: 1500,
    insights: {
      top_dirs: [{ path: '/d/<b>x</b>', name: '<b>x</b>', size: 10, pct: 12.5 }],
      old_files: { count: 0, size: 0 },
      ages: [{ key: 'lt_1m', count: 2, size: 5, pct: 0.5 }, { key: 'gt_1y', count: 0, size: 0, pct: 0 }, { key: 'odd', count: 1, size: 1, pct: 60 }],
    },
  });
  assert.deepEqual(text('#stats-content > span'), ['1,234,567', '3', '2.00 KB', '1.50 s']);
  assert.deepEqual(text('.insight-name'), ['<b>x</b>']);
  assert.equal(document.querySelectorAll('#insights-wrap b').length, 0);
  assert.equal(document.querySelector('.insight-dir').getAttribute('data-path'), '/d/<b>x</b>');
  assert.equal(document.querySelectorAll('.insight-old').length, 0);
  assert.deepEqual(text('.insight-age-label'), ['Less than 1 month', 'Unknown age']);
  assert.deepEqual(text('.insight-age-value'), ['5 B · 2 files', '1 B · 1 file']);
  assert.equal(document.querySelector('.insight-age-fill').style.width, '2%');
  let jumped = null;
  window.addEventListener('diagram-jump-to-path', (e) => { jumped = e.detail.path; });
  document.querySelector('.insight-dir').click();
  assert.equal(jumped, '/d/<b>x</b>');
  panel.render({ total_files: 7, total_dirs: 1, total_size: 0, scan_time_ms: 999, top_files: [] });
  assert.deepEqual(text('#stats-content > span'), ['7', '1', '0 B', '999 ms']);
  assert.equal(document.getElementById('insights-wrap').childElementCount, 0);
  panel.clear();
  assert.deepEqual(text('#stats-content > span'), ['—', '—', '—', '—']);
});

test('largest files: empty row, numbering after a move, failure keeps the row', async () => {
  panelsPage();
  let reply = { success: true };
  const calls = fakeHost({ delete_path: () => reply, list_trash: [] });
  const shown = [];
  window.alertDialog = async (m) => { shown.push(m); };
  const list = Array.from({ length: 60 }, (_, k) => ({ path: '/d/f' + k + '.iso', size: 100 - k, size_human: (100 - k) + ' B' }));
  pageState(window).currentStats = { top_files: list };
  // The page's one move, over a deletion that does not ask, telling the
  // views through a node store that holds no scan.
  const removals = new ChunkLoader();
  const trash = makeMoveToTrash({ win: window, deletePath: async (path) => globalThis.__fakeInvoke('delete_path', { path }), removals });
  const panel = new TopFilesPanel({ win: window, state: pageState(window), removals, trash });
  panel.render([], true);
  assert.equal(document.querySelector('.topfiles-empty').colSpan, 4);
  panel.render(list, true);
  assert.equal(document.querySelectorAll('#topfiles-body tr').length, 50);
  await panel.moveToTrash('/d/f0.iso');
  assert.deepEqual(calls.find((c) => c.cmd === 'delete_path'), { cmd: 'delete_path', args: { path: '/d/f0.iso' } });
  const rows = document.querySelectorAll('#topfiles-body tr');
  assert.equal(rows.length, 50);
  assert.deepEqual([...rows[0].children].slice(0, 3).map((c) => c.textContent), ['1', '💿/d/f1.isoiso', '99 B']);
  // The rank and the size are figure cells: cut by a narrow card (jsdom
  // measures nothing: the widths are given), each tells its whole figure in
  // its tooltip; one that fits has none.
  for (const [cell, textWidth, tip] of [[rows[0].children[2], 90, '99 B'], [rows[0].children[0], 10, null]]) {
    assert.ok(cell.classList.contains('figure-cell'), cell.className);
    Object.defineProperty(cell, 'scrollWidth', { value: textWidth, configurable: true });
    Object.defineProperty(cell, 'clientWidth', { value: 20, configurable: true });
    cell.dispatchEvent(new window.MouseEvent('mouseover', { bubbles: true }));
    assert.equal(cell.getAttribute('title'), tip, cell.className);
  }
  assert.equal(pageState(window).currentStats.top_files.length, 59);
  reply = { success: false, error: 'Path is protected' };
  await panel.moveToTrash('/d/f1.iso');
  assert.deepEqual(shown, ['Failed: Path is protected']);
  assert.equal(document.querySelectorAll('#topfiles-body tr')[0].children[1].textContent.includes('f1.iso'), true);
  assert.equal(document.getElementById('tree-status').textContent, 'Moved to Trash: /d/f0.iso');
});

test('file emoji and badges', () => {
  const cases = [['/a/b.VHDX', '📀', 'vhdx'], ['/a/b.crdownload', '⏳', 'crdownload'], ['/a/b.mkv', '🎥', null], ['/a/noext', '📄', null]];
  for (const [path, emoji, badge] of cases) {
    assert.equal(topFileEmoji(path), emoji, path);
    assert.equal(badgeFor(path), badge, path);
  }
  // The badge is a label for the eye, keyed by its extension; the name is
  // not read out twice.
  panelsPage();
  new TopFilesPanel({ win: window, state: pageState(window) }).render([{ path: '/d/bottom.txt', size: 5 }, { path: '/d/a.7z', size: 4 }], true);
  const marks = [...document.querySelectorAll('#topfiles-body .file-type-badge')];
  assert.deepEqual(marks.map((m) => [m.className, m.dataset.ext, m.getAttribute('aria-hidden')]),
    [['file-type-badge txt', 'txt', 'true'], ['file-type-badge 7z', '7z', 'true']]);
});

// Every row of the table is a file (the back end lists files only), named
// by the last part of its path, and its icon is judged as a tree row's is:
// by that name and "not a folder", never from the path's text. A name that
// is blank (" ") sits in a path that ends in "/ ", which read as text looks
// like a folder's; a dot in a folder's name is no file's extension.
test('largest files: a row\'s icon, emoji and badge come from its file\'s name, its path stays exact', async () => {
  panelsPage();
  const calls = fakeHost({ get_icon: '', delete_path: { success: true }, list_trash: [] });
  const trash = makeMoveToTrash({ win: window, deletePath: async (path) => globalThis.__fakeInvoke('delete_path', { path }), removals: new ChunkLoader() });
  const panel = new TopFilesPanel({ win: window, state: pageState(window), trash });
  const list = [
    { path: '/d/x.zip/ ', size: 30 }, { path: '/d/photos.iso/notes', size: 20 }, { path: '/d/b.PNG', size: 10 },
  ];
  panel.render(list, true);
  const asked = () => calls.filter((c) => c.cmd === 'get_icon').map((c) => c.args);
  assert.deepEqual(asked(), [{ path: ' ', isDir: false }, { path: 'notes', isDir: false }, { path: 'b.PNG', isDir: false }]);
  const rows = () => [...document.querySelectorAll('#topfiles-body tr')];
  const look = () => rows().map((r) => [r.querySelector('.tf-icon').textContent, r.querySelector('.tf-path').textContent,
    r.querySelector('.file-type-badge')?.textContent ?? null]);
  const expected = [['📄', '/d/x.zip/" "', null], ['📄', '/d/photos.iso/notes', null], ['🖼️', '/d/b.PNG', null]];
  assert.deepEqual(look(), expected);
  // The shell gave no icon: each row keeps a file's emoji, none a folder's.
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(look(), expected);
  // Drawn again (a sort), the known icons are taken by the same names.
  panel.sortBy('size');
  assert.equal(asked().length, 3);
  assert.ok(look().every(([icon]) => icon !== '📁'));
  // The path sent is the exact path, blank and all.
  const blank = rows().find((r) => r.querySelector('.tf-path').textContent === '/d/x.zip/" "');
  blank.querySelector('.tf-trash').click();
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(calls.find((c) => c.cmd === 'delete_path').args, { path: '/d/x.zip/ ' });
});

test('largest files: a badge leaves the path its room, and the header sorts', () => {
  panelsPage();
  const panel = new TopFilesPanel({ win: window, state: pageState(window) });
  const list = [
    { path: '/d/beta.iso', size: 300, size_human: '300 B' },
    { path: '/d/alpha.zip', size: 200, size_human: '200 B' },
    { path: '/d/gamma', size: 100, size_human: '100 B' },
  ];
  panel.render(list, true);
  const line = document.querySelector('#topfiles-body tr .topfiles-path .tf-line');
  assert.ok(line, 'icon, path and badge share one line box');
  assert.deepEqual([...line.children].map((c) => c.className), ['tf-icon', 'tf-path', 'file-type-badge iso']);
  const order = () => text('#topfiles-body .tf-path');
  const heads = () => [...document.querySelectorAll('#topfiles-table thead th')];
  heads()[1].click();
  assert.deepEqual(order(), ['/d/alpha.zip', '/d/beta.iso', '/d/gamma']);
  assert.equal(heads()[1].getAttribute('aria-sort'), 'ascending');
  heads()[1].click();
  assert.deepEqual(order(), ['/d/gamma', '/d/beta.iso', '/d/alpha.zip']);
  heads()[2].click();
  assert.deepEqual(order(), ['/d/beta.iso', '/d/alpha.zip', '/d/gamma']);
  heads()[2].click();
  assert.deepEqual(order(), ['/d/gamma', '/d/alpha.zip', '/d/beta.iso']);
  assert.deepEqual(text('#topfiles-body .tf-num'), ['3', '2', '1'], 'each file keeps its rank');
  // "#" sorts like the others: ranks up, a second click ranks down; the
  // arrow always says the order the rows are in.
  for (const [label, rows, arrow] of [
    ['rank ascending', ['/d/beta.iso', '/d/alpha.zip', '/d/gamma'], 'ascending'],
    ['rank descending', ['/d/gamma', '/d/alpha.zip', '/d/beta.iso'], 'descending'],
    ['rank ascending again', ['/d/beta.iso', '/d/alpha.zip', '/d/gamma'], 'ascending'],
  ]) {
    heads()[0].click();
    assert.deepEqual(order(), rows, label);
    assert.equal(heads()[0].getAttribute('aria-sort'), arrow, label);
    assert.equal(heads()[0].querySelector('.sort-arrow').textContent, arrow === 'ascending' ? ' ▲' : ' ▼', label);
  }
});

test('every panel writes a size and a share the same way, in the page\'s language', async (t) => {
  const { prepareFiles } = await import('../../frontend/js/diagram/layout.js');
  const { fmtSize, setPageLanguage } = await import('../../frontend/js/lib/format.js');
  t.after(() => setPageLanguage(null));
  // The back end's own texts round 15.625 KB half to even; the page never shows them.
  const folder = { path: '/d/photos', name: 'photos', size: 16000, size_human: '15.62 KB', pct: 22.75 };
  const file = { path: '/d/photos/a.iso', size: 16000, size_human: '15.62 KB' };
  for (const [lang, size, pct, files] of [
    ['en', '15.63 KB', '22.8%', '1,234,567'],
    ['de', '15,63 KB', '22,8\u00a0%', '1.234.567'],
  ]) {
    panelsPage();
    setPageLanguage(() => lang);
    new StatsPanel({ win: window }).render({ total_files: 1234567, total_dirs: 1, total_size: 16000, scan_time_ms: 5, insights: { top_dirs: [folder] } });
    new TopFilesPanel({ win: window, state: pageState(window) }).render([file], true);
    assert.deepEqual(text('.insight-size'), [size], lang);
    assert.deepEqual(text('.insight-pct'), [pct], lang);
    assert.equal(document.getElementById('stat-size').textContent, size, lang);
    assert.equal(document.getElementById('stat-files').textContent, files, lang);
    assert.deepEqual(text('#topfiles-body .tf-size'), [size], lang);
    assert.equal(prepareFiles([file], fmtSize)[0].size_human, size, lang);
  }
});

test('a language with its own digits writes the ranks, the age rows and the pie\'s counts with them', async (t) => {
  const { setPageLanguage } = await import('../../frontend/js/lib/format.js');
  const { drawPie } = await import('../../frontend/js/diagram/draw.js');
  const { prepareFiles } = await import('../../frontend/js/diagram/layout.js');
  const { palette } = await import('../../frontend/js/diagram/palette.js');
  t.after(() => setPageLanguage(null));
  panelsPage();
  setPageLanguage(() => 'ar-u-nu-arab');
  const latin = (texts) => texts.filter((s) => /[0-9]/.test(s));
  const list = Array.from({ length: 50 }, (_, k) => ({ path: '/d/f' + k + '.bin', size: 1000 - k }));
  new TopFilesPanel({ win: window, state: pageState(window) }).render(list, true);
  assert.deepEqual(latin(text('#topfiles-body .tf-num')), []);
  assert.equal(text('#topfiles-body .tf-num')[11], '١٢');
  new StatsPanel({ win: window }).render({ total_files: 3, total_dirs: 1, total_size: 5, scan_time_ms: 5,
    insights: { ages: [{ key: 'lt_1m', count: 32, size: 5, pct: 50 }] } });
  assert.deepEqual(latin(text('.insight-age-value')), []);
  // The pie's "Top 50" and its legend's "+32".
  const written = [];
  const ctx = new Proxy({}, {
    get: (target, prop) => (prop in target ? target[prop] : prop === 'measureText' ? (s) => ({ width: String(s).length * 6 })
      : prop === 'createRadialGradient' ? () => ({ addColorStop() {} }) : prop === 'fillText' ? (s) => written.push(String(s)) : () => {}),
    set: (target, prop, value) => { target[prop] = value; return true; },
  });
  drawPie(ctx, { files: prepareFiles(list, (n) => String(n)), theme: 'default', light: false, colours: palette(false), hovered: -1, selected: -1,
    scatter: 0, showLabels: true, mouseInside: false, rippleTime: 0, now: 0 }, 400, 300);
  assert.ok(written.some((s) => s.includes('٥٠')), 'Top 50: ' + JSON.stringify(written.slice(-3)));
  assert.ok(written.some((s) => s.includes('٣٢')), '+32');
  assert.deepEqual(latin(written.filter((s) => !s.includes('/d/f') && !s.startsWith('f'))), []);
});

// The Scan Summary's largest folders draw their names as every view does,
// with the folder's path as the tooltip.
test('largest folders whose names differ only in blanks, tabs or line breaks read apart', async () => {
  const { LOOKALIKES, assertApart } = await import('./lookalike-names.mjs');
  panelsPage();
  // Five rows at a time, as the card shows them.
  for (let from = 0; from < LOOKALIKES.length; from += 5) {
    const names = LOOKALIKES.slice(from, from + 5);
    const top_dirs = names.map((name) => ({ path: '/d/' + name, name, size: 5, size_human: '5 B', pct: 10 }));
    new StatsPanel({ win: window }).render({ total_files: 1, total_dirs: 1, total_size: 5, scan_time_ms: 5, insights: { top_dirs } });
    assertApart(text('.insight-name'), 'a largest folder', names);
    assertApart([...document.querySelectorAll('.insight-dir')].map((b) => b.title), 'a largest folder\'s tooltip', names);
  }
});
