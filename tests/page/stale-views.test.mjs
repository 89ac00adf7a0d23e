import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';
import { fakeHost, row } from './host-support.mjs';
import { translateThroughWindow, servicesThroughWindow } from './translator-support.mjs';

translateThroughWindow();
servicesThroughWindow();

// A node that leaves the tree (moved to the Recycle Bin from the tree)
// leaves every view that shows it: largest files, largest folders, the
// diagram and the Selection card.
installDom(`<!doctype html><html lang="en"><body>
<input id="scan-path" value="/elsewhere"><div id="tree-panel"><span id="node-count"></span><div id="tree-breadcrumb" hidden></div>
<div id="tree-scroll"></div><div id="tree-status" class="status-bar"></div></div>
<div id="stats-content"><span id="stat-files"></span><span id="stat-dirs"></span><span id="stat-size"></span><span id="stat-time"></span></div>
<div id="sel-name"></div><div id="sel-size"></div><div id="sel-files"></div><div id="sel-type"></div>
<button class="sel-action" data-action="trash" disabled></button>
<table id="topfiles-table"><thead><tr></tr></thead><tbody id="topfiles-body"></tbody></table>
<div id="diagram-container"></div></body></html>`);
Object.defineProperty(document.getElementById('tree-scroll'), 'clientHeight', { value: 600 });
const { ChunkLoader } = await import('../../frontend/js/tree/chunk-loader.js');
const { TreeView } = await import('../../frontend/js/tree/tree-view.js');
const { TopFilesPanel } = await import('../../frontend/js/panels/top-files.js');
const { StatsPanel } = await import('../../frontend/js/panels/stats-panel.js');
const { DiagramRenderer } = await import('../../frontend/js/diagram/diagram.js');
const { pageState } = await import('../../frontend/js/lib/page-state.js');
const { makeMoveToTrash } = await import('../../frontend/js/ui/move-to-trash.js');
const { makeDeleteOperation } = await import('../../frontend/js/app/app.js');

const NODES = [
  { name: '', parent: 4294967295, node_type: 0, size: 600, depth: 0, file_count: 3, dir_count: 1 },
  { name: 'photos', parent: 0, node_type: 0, size: 400, depth: 1, file_count: 2, dir_count: 0 },
  row('a.iso', 1, { size: 300, depth: 2 }),
  row('b.iso', 1, { size: 100, depth: 2 }),
  row('c.bin', 0, { size: 200 }),
];
const text = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
// Lets the page's promises run until `done` holds (a click starts work the
// test cannot await).
async function until(what, done) {
  for (let k = 0; k < 1000; k++) {
    if (done()) return;
    await new Promise((r) => setTimeout(r, 0));
  }
  assert.fail('never happened: ' + what);
}
const STATS = () => ({
  total_files: 3, total_dirs: 1, total_size: 600, scan_time_ms: 1,
  top_files: [{ path: '/data/photos/a.iso', size: 300 }, { path: '/data/c.bin', size: 200 }, { path: '/data/photos/b.iso', size: 100 }],
  insights: { top_dirs: [{ path: '/data/photos', name: 'photos', size: 400, pct: 66.7 }] },
});

// The views as the boot makes them, all moving files through the page's one
// move over `deletePath`, after a scan of /data whose tree shows the root's
// children only.
async function scannedViews(deletePath, extraReplies = {}) {
  const calls = fakeHost({
    load_settings: {}, save_settings: { success: true }, list_trash: [],
    get_chunk: () => ({ chunk_id: 0, total_chunks: 1, total_nodes: NODES.length, start_index: 0, nodes: NODES.map((n) => ({ ...n })) }),
    get_children: (a) => NODES.map((n, i) => ({ ...n, arena_index: i })).filter((n) => n.parent === a.nodeIndex),
    ...extraReplies,
  });
  const stats = STATS();
  const state = pageState(window);
  state.currentStats = stats;
  const loader = new ChunkLoader();
  const trash = makeMoveToTrash({ win: window, deletePath, removals: loader });
  const tree = new TreeView('tree-viewport', loader, { win: window, trash });
  const topFiles = new TopFilesPanel({ removals: loader, win: window, state, trash });
  const summary = new StatsPanel({ removals: loader, win: window });
  const diagram = new DiagramRenderer('diagram-container', { removals: loader, win: window, trash });
  loader.prepare(NODES.length, 1, 1, '/data');
  await loader.loadChunk(0);
  tree.expanded.add(0);
  await tree.rebuild();
  summary.render(stats);
  topFiles.render(stats.top_files, true);
  diagram.setData(stats);
  return { calls, state, loader, tree, topFiles, diagram };
}

test('a node moved to the Recycle Bin from the tree leaves every view that shows it', async () => {
  const { state, loader, tree, topFiles, diagram } = await scannedViews(async () => ({ success: true }));
  const steps = [
    // [node moved, largest files left, largest folders left]
    [2, ['/data/c.bin', '/data/photos/b.iso'], ['photos']],
    // A folder takes what lies below it along.
    [1, ['/data/c.bin'], []],
  ];
  for (const [node, files, dirs] of steps) {
    tree.select(node);
    await tree.actions.moveToTrash(node);
    assert.deepEqual(text('#topfiles-body .tf-path'), files, 'table after ' + node);
    assert.deepEqual(state.currentStats.top_files.map((f) => f.path), files, 'the scan\'s list after ' + node);
    assert.deepEqual(diagram.files.map((f) => f.path), files, 'diagram after ' + node);
    assert.deepEqual(text('.insight-name'), dirs, 'largest folders after ' + node);
    assert.equal(document.getElementById('sel-name').textContent, '', 'Selection card after ' + node);
  }
  // A new scan's data is not touched by what left the old one.
  loader.prepare(NODES.length, 1, 2, '/data');
  topFiles.render([{ path: '/data/photos/a.iso', size: 300 }], true);
  assert.deepEqual(text('#topfiles-body .tf-path'), ['/data/photos/a.iso']);
});

test('a file moved from the largest files asks first, leaves the tree and every view, and offers Undo', async () => {
  const asked = [];
  let answer = false;
  window.confirmDialog = async (question) => { asked.push(question); return answer; };
  const toasts = [];
  window.showToast = (message, kind, action) => toasts.push({ message, kind, action });
  // The page's deletion calls the back end through the shell's bridge object.
  window.__VANTOREL__ = { invoke: (cmd, args) => Promise.resolve().then(() => globalThis.__fakeInvoke(cmd, args)) };
  // "confirm_delete" is on.
  const deletePath = makeDeleteOperation(window, async () => true, 'delete_path', () => 'Move to Trash? ');
  const trashed = { path: '/home/u/.local/share/Trash/files/a.iso', original_path: '/data/photos/a.iso', deleted_at: '2026-12-15T10:00:00' };
  const { calls, state, loader, tree, diagram } = await scannedViews(deletePath, {
    delete_path: { success: true }, list_trash: [trashed], restore_trash: { success: true },
  });
  const row = () => [...document.querySelectorAll('#topfiles-body tr')].find((r) => r.textContent.includes('/data/photos/a.iso'));
  const sent = (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args);

  // Declined: nothing is sent and nothing leaves.
  row().querySelector('.tf-trash').click();
  await until('the question', () => asked.length === 1);
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(asked, ['Move to Trash? /data/photos/a.iso']);
  assert.deepEqual(sent('delete_path'), []);
  assert.ok(row());

  // Accepted: the file leaves the table, the scan's list, the diagram and
  // the tree (whose folder was never opened), and Undo is offered.
  answer = true;
  row().querySelector('.tf-trash').click();
  await until('the Undo offer', () => toasts.some((t) => t.action));
  await tree.actions.view.settled();
  assert.deepEqual(sent('delete_path'), [{ path: '/data/photos/a.iso' }]);
  assert.equal(row(), undefined);
  assert.deepEqual(state.currentStats.top_files.map((f) => f.path), ['/data/c.bin', '/data/photos/b.iso']);
  assert.deepEqual(diagram.files.map((f) => f.path), ['/data/c.bin', '/data/photos/b.iso']);
  assert.equal(loader.getNode(2), null);
  tree.expanded.add(1);
  await tree.rebuild();
  assert.deepEqual(text('#tree-scroll .tree-row .node-name').filter((n) => n.endsWith('.iso')), ['b.iso']);
  const undo = toasts.find((t) => t.action);
  assert.ok(undo, 'an Undo is offered');
  await undo.action.onClick();
  assert.deepEqual(sent('restore_trash'), [{ trashPath: trashed.path, originalPath: trashed.original_path }]);

  // The context menu's Move to Trash takes the same road.
  document.querySelector('#topfiles-body tr').dispatchEvent(new window.MouseEvent('contextmenu', { bubbles: true, clientX: 5, clientY: 5 }));
  document.querySelector('.topfiles-context-menu [data-action="delete"]').click();
  await until('the second move', () => sent('delete_path').length === 2 && !loader.getNode(4));
  await tree.actions.view.settled();
  assert.equal(asked.length, 3);
  assert.deepEqual(sent('delete_path').at(-1), { path: '/data/c.bin' });
  assert.deepEqual(diagram.files.map((f) => f.path), ['/data/photos/b.iso']);
  assert.equal(loader.getNode(4), null);
});
