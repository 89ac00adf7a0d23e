// The page never edits a path: "/" is the only separator, two names are the
// same name only when every character is the same (letter case counts), and
// blanks and backslashes are part of a name. Names that are not UTF-8 are
// drawn with each stray byte's value ("‹0xE9›") wherever the page shows them.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeHost as windowHost } from './document-support.mjs';
import { fakeHost, row } from './host-support.mjs';
import { translateThroughWindow, servicesThroughWindow } from './translator-support.mjs';

translateThroughWindow();
servicesThroughWindow();

const HTML = `<!doctype html><html><body>
<input id="scan-path" value="/d"><button id="btn-scan"></button>
<div id="tree-panel"><span id="node-count"></span>
<div id="type-filters"><button class="type-filter active" data-ext="all"></button></div>
<input id="tree-filter"><div id="tree-breadcrumb" hidden></div>
<div id="tree-header"><div class="tree-col-sort" data-col="name"></div><div class="tree-col-sort" data-col="size"></div></div>
<div id="tree-scroll"><div id="tree-viewport"></div></div><div id="tree-status" class="status-bar">Ready</div></div>
</body></html>`;

installDom(HTML);
const P = await import('../../frontend/js/lib/path.js');
const { ChunkLoader } = await import('../../frontend/js/tree/chunk-loader.js');
const { TreeView } = await import('../../frontend/js/tree/tree-view.js');
const { makeMoveToTrash } = await import('../../frontend/js/ui/move-to-trash.js');
const TM = await import('../../frontend/js/tree/tree-model.js');
const { volumeFor } = await import('../../frontend/js/scan/progress.js');
const DL = await import('../../frontend/js/tools/downloads/model.js');
const DR = await import('../../frontend/js/tools/drives/drives-model.js');
const { defaultLabel } = await import('../../frontend/js/tools/drives/favorites-model.js');
const TS = await import('../../frontend/js/app/tools-search.js');
const SL = await import('../../frontend/js/ui/status-line.js');
const BU = await import('../../frontend/js/app/boot-ui.js');
const SU = await import('../../frontend/js/scan/scan-ui.js');
const { installToasts } = await import('../../frontend/js/ui/toast.js');
const { installDialogs } = await import('../../frontend/js/ui/dialogs.js');
const { makeDeleteOperation } = await import('../../frontend/js/app/app.js');
const { TopFilesPanel } = await import('../../frontend/js/panels/top-files.js');
const { pageState } = await import('../../frontend/js/lib/page-state.js');
const { installDownloadEvents } = await import('../../frontend/js/ui/downloads.js');

test('path pieces split at "/" only and keep every other character', () => {
  const cases = [
    // [path, baseName, parentPath, trimTrailingSeparators]
    ['/d/a\\b.txt', 'a\\b.txt', '/d', '/d/a\\b.txt'],
    ['/d/dir\\', 'dir\\', '/d', '/d/dir\\'],
    ['/d/ trail ', ' trail ', '/d', '/d/ trail '],
    ['/d/x/', '', '/d/x', '/d/x'],
    ['/d//', '', '/d/', '/d'],
    ['/Report.pdf', 'Report.pdf', '/', '/Report.pdf'],
    ['/', '', '/', ''],
    ['C:\\Users\\u', 'C:\\Users\\u', 'C:\\Users\\u', 'C:\\Users\\u'],
    ['name', 'name', 'name', 'name'],
    ['/d/n\uDCE9.bin', 'n\uDCE9.bin', '/d', '/d/n\uDCE9.bin'],
    ['', '', '', ''],
  ];
  for (const [path, base, parent, trimmed] of cases) {
    assert.deepEqual([P.baseName(path), P.parentPath(path), P.trimTrailingSeparators(path)], [base, parent, trimmed], JSON.stringify(path));
  }
});

// A folder holding names that differ only in case, a name with a backslash
// and the name after that backslash, and a name with a trailing blank.
const SIBLINGS = [
  { name: '', parent: 4294967295, node_type: 0, size: 60, depth: 0, file_count: 6, dir_count: 0 },
  row('Report.pdf', 0, { size: 10 }),
  row('report.pdf', 0, { size: 11 }),
  row('a\\b.txt', 0, { size: 12 }),
  row('b.txt', 0, { size: 13 }),
  row('x ', 0, { size: 14 }),
  row('x', 0, { size: 15 }),
];

async function siblingTree(root, siblings = SIBLINGS) {
  installDom(HTML);
  Object.defineProperty(document.getElementById('tree-scroll'), 'clientHeight', { value: 600 });
  window.showToast = () => {};
  const nodes = siblings.map((n) => ({ ...n }));
  fakeHost({
    load_settings: {}, save_settings: { success: true },
    get_chunk: { chunk_id: 0, total_chunks: 1, total_nodes: nodes.length, start_index: 0, nodes },
    get_children: (a) => nodes.map((n, i) => ({ ...n, arena_index: i })).filter((n) => n.parent === a.nodeIndex),
  });
  const loader = new ChunkLoader();
  const tree = new TreeView('tree-viewport', loader, { win: window, trash: makeMoveToTrash({ win: window, deletePath: (p) => window.app.deletePath(p), removals: loader }) });
  loader.prepare(nodes.length, 1, 1, root);
  await loader.loadChunk(0);
  tree.expanded.add(0);
  await tree.rebuild();
  return { tree, loader };
}

test('a moved file leaves the tree alone: its case-different, backslashed and blank-ended neighbours stay', async () => {
  const cases = [
    ['/d', ['/d/report.pdf'], ['report.pdf']],
    ['/d', ['/d/Report.pdf'], ['Report.pdf']],
    ['/d', ['/d/b.txt'], ['b.txt']],
    ['/d', ['/d/a\\b.txt'], ['a\\b.txt']],
    ['/d', ['/d/x'], ['x']],
    ['/d', ['/d/x '], ['x ']],
    ['/d', ['/D/report.pdf', '/d\\report.pdf'], []],
    ['/', ['/report.pdf'], ['report.pdf']],
  ];
  for (const [root, paths, gone] of cases) {
    const { tree, loader } = await siblingTree(root);
    const removed = await tree.removePaths(paths);
    const left = SIBLINGS.slice(1).map((n) => n.name).filter((name) => !gone.includes(name));
    const kept = loader.allNodes.filter((n) => n && n.parent === 0).map((n) => n.name);
    assert.deepEqual([removed, kept], [gone.length, left], root + ' ' + JSON.stringify(paths));
  }
});

// A name of blanks reads as its folder ("/d/names/ " as "/d/names/"), one
// with a blank at either end as another name: wherever an action names it
// the name is quoted, and what goes to the back end stays exact.
test('a name that is blank or begins or ends with a blank is quoted, and every blank or unseen character kept in sight; the path sent stays exact', async () => {
  const shown = [
    ['/d/names/ ', '/d/names/" "'], ['/d/a.txt ', '/d/"a.txt "'], [' ', '" "'], ['/d/ lead', '/d/" lead"'],
    ['/d/\u200B', '/d/"‹U+200B›"'], ['/d/\u3000x', '/d/"‹U+3000›x"'], ['/d/ /f', '/d/" "/f'], ['/d/bad\uDCE9 ', '/d/"bad\u20390xE9\u203A "'],
    // Inner blanks and plain names read as they are.
    ['/d/a b.txt', '/d/a b.txt'], ['/d/x/', '/d/x/'], ['/', '/'], ['', ''], ['x', 'x'],
    // A blank after a blank, which a document would fold into one, is a
    // no-break space; a tab and a line break are drawn as the key that makes
    // them, any other control character or line separator as its code.
    ['/d/  ', '/d/" \u00A0"'], ['/d/a  b', '/d/a \u00A0b'], ['/d/a   b', '/d/a \u00A0\u00A0b'],
    ['/d/a\tb', '/d/a⇥b'], ['/d/a\nb', '/d/a↵b'], ['/d/a\rb', '/d/a⇤b'], ['/d/x\n', '/d/"x↵"'],
    ['/d/x\u007F', '/d/x‹U+007F›'], ['/d/e\u001B', '/d/e‹U+001B›'], ['/d/a\u0085b', '/d/a‹U+0085›b'], ['/d/a\u2028b', '/d/a‹U+2028›b'],
    ['/d/a\t b', '/d/a⇥\u00A0b'],
    // Any other blank, and a character that draws nothing, is drawn as its
    // code: a no-break or ideographic space, a zero-width space or joiner, a
    // word joiner, a soft hyphen, a byte-order mark, a direction override
    // (which would also turn the rest of the name around), a tag.
    ['/d/a\u00A0b', '/d/a‹U+00A0›b'], ['/d/a\u3000b', '/d/a‹U+3000›b'], ['/d/a\u200Bb', '/d/a‹U+200B›b'],
    ['/d/a\u2060b', '/d/a‹U+2060›b'], ['/d/a\u00ADb', '/d/a‹U+00AD›b'], ['/d/a\uFEFFb', '/d/a‹U+FEFF›b'],
    ['/d/exe\u202Etxt.', '/d/exe‹U+202E›txt.'], ['/d/a\u200Db', '/d/a‹U+200D›b'], ['/d/a\u{E0041}', '/d/a‹U+E0041›'],
    ['/d/a\u00A0 b', '/d/a‹U+00A0›\u00A0b'], ['/d/x\u00A0', '/d/"x‹U+00A0›"'],
    // Inside an emoji the joiner, the variation selector and a flag's tags
    // draw the emoji itself: kept as they are.
    ['/d/\u{1F469}\u200D\u{1F4BB}', '/d/\u{1F469}\u200D\u{1F4BB}'], ['/d/\u2699\uFE0F x', '/d/\u2699\uFE0F x'],
    ['/d/\u{1F3F4}\u{E0067}\u{E0062}\u{E0065}\u{E006E}\u{E0067}\u{E007F}', '/d/\u{1F3F4}\u{E0067}\u{E0062}\u{E0065}\u{E006E}\u{E0067}\u{E007F}'],
    ['/d/1\uFE0F\u20E3', '/d/1\uFE0F\u20E3'], ['/d/\u{1F469}\u200Dx', '/d/\u{1F469}‹U+200D›x'], ['/d/1\u200D2', '/d/1‹U+200D›2'],
  ];
  for (const [text, want] of shown) assert.equal(P.shownName(text), want, JSON.stringify(text));

  const { tree } = await siblingTree('/d');
  window.t = (key) => ({ 'status.moved_to_trash': 'Moved to Trash: {name}', 'toast.saved_to': 'Saved to {path}' }[key] || key);
  const host = windowHost(window, { delete_path: { success: true }, list_trash: [] });
  const asked = [];
  window.confirmDialog = async (m) => { asked.push(m); return true; };
  window.app = { deletePath: makeDeleteOperation(window, async (k, fb) => fb, 'delete_path', () => 'Move this item to the Trash?\n') };
  await tree.actions.moveToTrash(5);
  assert.deepEqual(asked, ['Move this item to the Trash?\n/d/"x "']);
  assert.deepEqual(host.filter((c) => c.cmd === 'delete_path').map((c) => c.args.path), ['/d/x ']);
  assert.equal(document.getElementById('tree-status').textContent, 'Moved to Trash: "x "');

  // Largest files: the row and its tooltip.
  document.body.insertAdjacentHTML('beforeend', '<table><tbody id="topfiles-body"></tbody></table>');
  new TopFilesPanel({ win: window, state: pageState(window) }).render([{ path: '/d/names/ ', size: 5 }], true);
  const line = document.querySelector('#topfiles-body .tf-path');
  assert.deepEqual([line.textContent, line.title], ['/d/names/" "', '/d/names/" "']);

  // A toast that names a saved file.
  const toasts = [];
  window.showToast = (m) => toasts.push(m);
  installDownloadEvents(window);
  host.emit('download-saved', { name: ' ', path: '/home/u/Downloads/ ' });
  assert.deepEqual(toasts, ['Saved to /home/u/Downloads/" "']);
});

// The forms drawn for what a name holds unseen (a code "‹U+00A0›", a tab's
// "⇥", the quotes of a blank-edged name, "‹0xE9›" for a byte that is not
// UTF-8) are the window's own marks: a name that holds those very
// characters is drawn another way, so that no name passes for another.
test('a name holding the forms drawn for unseen characters never draws like the name they stand for', async () => {
  const { eyeSees } = await import('./lookalike-names.mjs');
  const pairs = [
    // [a name with an unseen character, a name that spells its drawn form]
    ['a\u00A0b.txt', 'a\u2039U+00A0\u203Ab.txt'],
    ['tab\there.txt', 'tab\u21E5here.txt'],
    ['a\nb', 'a\u21B5b'],
    ['a\rb', 'a\u21E4b'],
    ['e\u001B', 'e\u2039U+001B\u203A'],
    [' x', '" x"'],
    ['x ', '"x "'],
    ['  ', '" \u00A0"'],
    ['bad\uDCE9', 'bad\uFFFD'],
    ['bad\uDCE9', 'bad\u20390xE9\u203A'],
    // Two different stray bytes, and a stray byte beside its value.
    ['bad\uDCE9', 'bad\uDCE8'],
    ['bad\uDCE9', 'bad\u00E9'],
    // A code's own marks alone, and one code written around another.
    ['a\u2039b', 'a\u2039U+2039\u203Ab'],
    ['a\u203Ab', 'a\u2039U+203A\u203Ab'],
    ['"x', 'x"'],
    ['"', '""'],
  ];
  for (const [unseen, spelled] of pairs) {
    for (const [draw, what] of [[P.shownName, 'a path'], [P.shownLabel, 'a label']]) {
      const [a, b] = [draw('/d/' + unseen), draw('/d/' + spelled)];
      assert.notEqual(eyeSees(a), eyeSees(b), `${what}: ${JSON.stringify(unseen)} and ${JSON.stringify(spelled)} both drawn ${JSON.stringify(a)}`);
    }
  }
  // What the forms look like when a name holds them: each its own code.
  const shown = [
    ['/d/a\u2039U+00A0\u203Ab', '/d/a\u2039U+2039\u203AU+00A0\u2039U+203A\u203Ab'],
    ['/d/tab\u21E5here', '/d/tab\u2039U+21E5\u203Ahere'], ['/d/a\u21B5\u21E4', '/d/a\u2039U+21B5\u203A\u2039U+21E4\u203A'],
    ['/d/bad\uFFFD', '/d/bad\u2039U+FFFD\u203A'], ['/d/bad\uDCE9', '/d/bad\u20390xE9\u203A'],
    ['/d/bad\u20390xE9\u203A', '/d/bad\u2039U+2039\u203A0xE9\u2039U+203A\u203A'], ['/d/\uDCFF\uDC80', '/d/\u20390xFF\u203A\u20390x80\u203A'],
    ['/d/" x"', '/d/"" x""'], ['/d/"x"', '/d/""x""'], ['/d/"', '/d/"""'], ['/d/"x', '/d/"x'], ['/d/say "hi"', '/d/say "hi"'],
  ];
  for (const [text, want] of shown) assert.equal(P.shownName(text), want, JSON.stringify(text));
});

// The Move to Trash question names the path as every view draws it: paths
// that differ only in blanks, tabs or line breaks read apart, and the path
// sent is the exact one.
test('the Move to Trash question draws look-alike names apart and sends the exact path', async () => {
  const { LOOKALIKES, assertApart } = await import('./lookalike-names.mjs');
  installDom(HTML);
  const host = windowHost(window, { delete_path: { success: true } });
  const asked = [];
  window.confirmDialog = async (m) => { asked.push(m); return true; };
  const deletePath = makeDeleteOperation(window, async (k, fb) => fb, 'delete_path', () => 'Move this item to the Trash?\n');
  for (const name of LOOKALIKES) await deletePath('/d/' + name);
  assertApart(asked.map((m) => m.slice('Move this item to the Trash?\n'.length)), 'the question');
  assert.deepEqual(host.filter((c) => c.cmd === 'delete_path').map((c) => c.args.path), LOOKALIKES.map((n) => '/d/' + n));
});

// The same quotes wherever the explorer names the item: its row and the
// row's tooltip, the Selection card, the breadcrumb and the largest files'
// 🗑; a plain name reads as it is.
test('a blank or blank-edged name is quoted in its row, the Selection card, the breadcrumb and the 🗑 tooltip', async () => {
  const nodes = [
    { name: '', parent: 4294967295, node_type: 0, size: 60, depth: 0, file_count: 4, dir_count: 1 },
    row(' ', 0, { size: 10 }),
    row('a.txt ', 0, { size: 11 }),
    row(' lead', 0, { node_type: 0, size: 12, file_count: 1 }),
    row('in.txt', 3, { size: 12, depth: 2 }),
    row('plain.txt', 0, { size: 9 }),
  ];
  const cases = [
    [1, '" "', '/d/" "', ['tree.root', '" "']],
    [2, '"a.txt "', '/d/"a.txt "', ['tree.root', '"a.txt "']],
    [4, 'in.txt', '/d/" lead"/in.txt', ['tree.root', '" lead"', 'in.txt']],
    [5, 'plain.txt', '/d/plain.txt', ['tree.root', 'plain.txt']],
  ];
  const { tree } = await siblingTree('/d', nodes);
  tree.expanded.add(3);
  await tree.rebuild();
  document.body.insertAdjacentHTML('beforeend', '<div id="sel-name"></div><table><tbody id="topfiles-body"></tbody></table>');
  window.t = (key) => ({ 'topfiles.move_to_trash': 'Move to Trash: ' }[key] || key);
  for (const [i, name, path, crumbs] of cases) {
    tree.select(i);
    const rowEl = document.querySelector('#tree-scroll .tree-row[data-index="' + i + '"]');
    const seen = {
      row: rowEl.querySelector('.node-name').textContent, tooltip: rowEl.title,
      card: document.getElementById('sel-name').textContent,
      crumbs: [...document.querySelectorAll('#tree-breadcrumb .crumb-seg')].map((b) => b.textContent),
    };
    assert.deepEqual(seen, { row: name, tooltip: path, card: name, crumbs }, JSON.stringify(nodes[i].name));
    new TopFilesPanel({ win: window, state: pageState(window) }).render([{ path: tree.pathOf(i), size: 5 }], true);
    assert.equal(document.querySelector('#topfiles-body .tf-trash').title, 'Move to Trash: ' + path);
  }
});

test('full paths and revealed paths keep the root exactly', async () => {
  const { loader } = await siblingTree('/m\\');
  assert.equal(TM.nodePath(loader, 3, loader.rootPath), '/m\\/a\\b.txt');
  // The back end names the root after its last part.
  const nodes = SIBLINGS.map((n, i) => ({ ...n, name: i === 0 ? 'm\\' : n.name }));
  assert.equal(TS.nodePath(nodes, 3, '/m\\'), '/m\\/a\\b.txt');
  assert.equal(TS.nodePath(nodes, 3, '/m/'), '/m/a\\b.txt');
  const reveal = [
    ['/data', '/data/a\\b', ['a\\b']],
    ['/data', '/Data/x', null],
    ['/Data', '/data/x', null],
    ['/d\\', '/d/x', null],
    ['/d', '/d\\x', null],
    ['/d', '/d/x /y', ['x ', 'y']],
  ];
  for (const [root, path, expected] of reveal) assert.deepEqual(TM.pathSegmentsBelow(root, path), expected, root + ' ' + path);
});

test('the volume of a scan path is found byte for byte', () => {
  const rows = [{ path: '/', free_bytes: 1 }, { path: '/data', free_bytes: 2 }, { path: '/Media', free_bytes: 3 }, { id: 'C:\\', free_bytes: 4 }];
  const cases = [
    ['/data/x', 2],
    ['/Data/x', 1],
    ['/media/x', 1],
    ['/Media/x', 3],
    ['/data\\x', 1],
    ['c:/Users', null],
    ['C:\\Users', null],
    ['C:\\', 4],
  ];
  for (const [path, free] of cases) assert.equal(volumeFor(path, rows)?.free_bytes ?? null, free, path);
});

test('download suggestions keep backslashes and case in the names they offer', () => {
  const topFiles = [
    { path: '/home/u/Downloads/setup\\x(1).zip', size: 5 },
    { path: '/home/u/Downloads/sub\\old.tmp', size: 4 },
    { path: '/home/u/Downloads2/beside.zip', size: 3 },
    { path: '/home/u/downloads/case.zip', size: 2 },
  ];
  const got = DL.suggestCandidates({ root: '/home/u/Downloads', downloadsDir: '/home/u/Downloads', nodes: [], topFiles, platform: 'Linux', nowSeconds: 0 });
  assert.deepEqual(got.map((c) => c.name), ['setup\\x(1).zip', 'sub\\old.tmp']);
  // A folder that ends in a backslash is a name of its own, not a separator to drop.
  assert.equal(DL.joinPath('/home/u/Down\\', 'a.zip'), '/home/u/Down\\/a.zip');
  assert.equal(DL.joinPath('/home/u/Downloads/', 'a.zip'), '/home/u/Downloads/a.zip');
});

test('volumes and favourites: no drive letters, and a label is the last "/" part', () => {
  const vols = [{ path: '/' }, { path: '/home' }, { path: 'C:\\', name: 'Sys' }, { path: 'D:/' }];
  const active = [
    ['/home/x', 1],
    ['/Home/x', 0],
    ['C:\\', 2],
    ['C:\\Users', -1],
    ['c:\\', -1],
    ['D:/x', 3],
    ['d:/x', -1],
  ];
  for (const [text, expected] of active) assert.equal(DR.activeVolumeIndex(vols, text), expected, text);
  assert.deepEqual(vols.map((v) => DR.driveLabel(v)), ['/', '/home', 'Sys', 'D:/']);
  const labels = [['/m/a\\b', 'a\\b'], ['/m/Music/', 'Music'], ['/m/ x ', ' x '], ['/', 'Favorite']];
  for (const [path, label] of labels) assert.equal(defaultLabel(path), label, path);
});

test('every writer of the status line, the progress card, toasts and dialogs draws a name that is not UTF-8 with its stray bytes as codes', async () => {
  const w = installDom(HTML.replace('<div id="tree-panel">', '<div id="tree-panel"><div class="panel-header"></div>')
    + '<span id="progress-path"></span><span id="progress-dir"></span><div id="scan-errors"></div>');
  w.t = (key) => (key === 'progress.scanning_path' ? 'Scanning {path}' : key);
  const showToast = installToasts(w);
  const dialogs = installDialogs(w);
  const text = (sel) => document.querySelector(sel)?.textContent ?? '';
  const writers = [
    ['setStatus text', () => SL.setStatus(w, 'bad\uDCE9.bin'), '#tree-status'],
    ['setStatus maker', () => SL.setStatus(w, () => 'bad\uDCE9.bin'), '#tree-status'],
    ['appendStatus', () => { SL.setStatus(w, 'at '); SL.appendStatus(w, () => 'bad\uDCE9.bin'); }, '#tree-status'],
    ['boot-ui setStatus', () => BU.setStatus(w, 'bad\uDCE9.bin'), '#tree-status'],
    ['progress card path', () => SU.resetProgressCard(w, '/d/bad\uDCE9.bin'), '#progress-path'],
    ['progress card folder', () => SU.showCounters(w, 1, 1, 1, 1, { current_dir: '/d/bad\uDCE9.bin' }), '#progress-dir'],
    ['live list', () => SU.renderLiveTree(w, ['/d/bad\uDCE9.bin']), '.live-tree-row'],
    // The scan's own folder may hold such a byte too.
    ['errors line', () => SU.showErrorsLine(document.getElementById('scan-errors'), { error_count: 1, last_error: 'odd /d/bad\uDCE9.bin' }, '/d/T\uDCE9l'), '#scan-errors'],
    ['errors modal', () => { SU.showErrorBadge(window, ['odd /d/bad\uDCE9.bin']); document.getElementById('scan-error-badge').click(); }, '.scan-errors-row'],
    ['toast', () => showToast('bad\uDCE9.bin', 'info'), '.toast:last-child .toast-message'],
    ['dialog', () => { dialogs.confirmDialog('bad\uDCE9.bin'); }, '.dlg-body'],
  ];
  for (const [label, write, where] of writers) {
    write();
    assert.ok(text(where).includes('bad\u20390xE9\u203A.bin'), label + ': ' + text(where));
    assert.equal(text(where).isWellFormed(), true, label + ': no lone surrogate drawn');
  }
  // The re-made message after a language change is drawn the same way.
  SL.setStatus(w, () => 'again \uDCE9');
  w.dispatchEvent(new w.CustomEvent('locale-changed'));
  assert.equal(text('#tree-status'), 'again \u20390xE9\u203A');
});

test('a path the page puts into the scan box is scanned exactly until the user edits the box', async () => {
  const { putScanPath, scanBoxPaths, scanBoxPath } = await import('../../frontend/js/scan/scan-box.js');
  installDom(HTML);
  const box = document.getElementById('scan-path');
  const cases = [
    // [paths put, then typed text or null, shown, scanned, the one folder named]
    [['/d/a;b'], null, '/d/a;b', { path: '/d/a;b', queue: [] }, '/d/a;b'],
    [['/d/two\nlines'], null, '/d/twolines', { path: '/d/two\nlines', queue: [] }, '/d/two\nlines'],
    [[' /d/blank '], null, ' /d/blank ', { path: ' /d/blank ', queue: [] }, ' /d/blank '],
    // A look-alike put after the real name is the look-alike, not the name it replaced.
    [['/d/T\uDCE9l', '/d/T\uFFFDl'], null, '/d/T\uFFFDl', { path: '/d/T\uFFFDl', queue: [] }, '/d/T\uFFFDl'],
    [['/d/T\uFFFDl', '/d/T\uDCE9l'], null, '/d/T\uFFFDl', { path: '/d/T\uDCE9l', queue: [] }, '/d/T\uDCE9l'],
    [['/d/T\uDCE9l'], ' /x ; /y ', ' /x ; /y ', { path: '/x', queue: ['/y'] }, '/x ; /y'],
    [[], ' "/typed" ', ' "/typed" ', { path: '/typed', queue: [] }, '"/typed"'],
  ];
  for (const [put, typed, shown, scanned, named] of cases) {
    box.value = '';
    for (const p of put) putScanPath(box, p);
    if (typed !== null) box.value = typed;
    const label = JSON.stringify([put, typed]);
    assert.deepEqual([box.value, scanBoxPaths(box), scanBoxPath(box)], [shown, scanned, named], label);
  }
  assert.deepEqual(scanBoxPaths(null), { path: '', queue: [] });
});

// Every look-alike name, the forged marks included, read apart wherever the
// explorer names it: its row and the row's tooltip, the Selection card, the
// breadcrumb, the largest files' path and 🗑, and the status line after a
// move; the path sent is the exact one.
test('the tree, the Selection card, the breadcrumb, the largest files and the status line draw look-alike names apart', async () => {
  const { LOOKALIKES, assertApart } = await import('./lookalike-names.mjs');
  const nodes = [{ name: '', parent: 4294967295, node_type: 0, size: 1e6, depth: 0, file_count: LOOKALIKES.length, dir_count: 0 },
    ...LOOKALIKES.map((name, k) => row(name, 0, { size: 1000 - k }))];
  const { tree } = await siblingTree('/d', nodes);
  document.body.insertAdjacentHTML('beforeend', '<div id="sel-name"></div><table><tbody id="topfiles-body"></tbody></table>');
  window.t = (key) => ({ 'topfiles.move_to_trash': 'Move to Trash: ', 'status.moved_to_trash': 'Moved to Trash: {name}' }[key] || key);
  const seen = { row: [], tooltip: [], card: [], crumb: [], topPath: [], topTrash: [] };
  for (let i = 1; i <= LOOKALIKES.length; i++) {
    tree.select(i);
    const rowEl = document.querySelector('#tree-scroll .tree-row[data-index="' + i + '"]');
    seen.row.push(rowEl.querySelector('.node-name').textContent);
    seen.tooltip.push(rowEl.title.slice('/d/'.length));
    seen.card.push(document.getElementById('sel-name').textContent);
    seen.crumb.push(document.querySelector('#tree-breadcrumb .crumb-seg.last').textContent);
    new TopFilesPanel({ win: window, state: pageState(window) }).render([{ path: tree.pathOf(i), size: 5 }], true);
    seen.topPath.push(document.querySelector('#topfiles-body .tf-path').textContent.slice('/d/'.length));
    seen.topTrash.push(document.querySelector('#topfiles-body .tf-trash').title.slice('Move to Trash: /d/'.length));
  }
  for (const [where, drawn] of Object.entries(seen)) assertApart(drawn, where);
  // Moved one by one: the status line names each as its row did.
  const host = windowHost(window, { delete_path: { success: true }, list_trash: [] });
  window.app = { deletePath: makeDeleteOperation(window, async (k, fb) => fb, 'delete_path', () => '') };
  window.confirmDialog = async () => true;
  const told = [];
  for (let i = 1; i <= LOOKALIKES.length; i++) {
    await tree.actions.moveToTrash(i);
    told.push(document.getElementById('tree-status').textContent.slice('Moved to Trash: '.length));
  }
  assertApart(told, 'the status line after a move');
  assert.deepEqual(host.filter((c) => c.cmd === 'delete_path').map((c) => c.args.path), LOOKALIKES.map((n) => '/d/' + n));
});
