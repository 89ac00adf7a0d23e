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

const NODES = [
  { name: '', parent: 4294967295, node_type: 0, size: 600, depth: 0, file_count: 3, dir_count: 1 },
  { name: 'photos', parent: 0, node_type: 0, size: 400, depth: 1, file_count: 2, dir_count: 0 },
  row('a.iso', 1, { size: 300, depth: 2 }),
  row('b.iso', 1, { size: 100, depth: 2 }),
  row('c.bin', 0, { size: 200 }),
];
const text = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);

test('a node moved to the Recycle Bin from the tree leaves every view that shows it', async () => {
  fakeHost({
    load_settings: {}, save_settings: { success: true }, list_trash: [],
    get_chunk: () => ({ chunk_id: 0, total_chunks: 1, total_nodes: NODES.length, start_index: 0, nodes: NODES.map((n) => ({ ...n })) }),
    get_children: (a) => NODES.map((n, i) => ({ ...n, arena_index: i })).filter((n) => n.parent === a.nodeIndex),
  });
  const stats = {
    total_files: 3, total_dirs: 1, total_size: 600, scan_time_ms: 1,
    top_files: [{ path: '/data/photos/a.iso', size: 300 }, { path: '/data/c.bin', size: 200 }, { path: '/data/photos/b.iso', size: 100 }],
    insights: { top_dirs: [{ path: '/data/photos', name: 'photos', size: 400, pct: 66.7 }] },
  };
  const state = pageState(window);
  state.currentStats = stats;
  const deletePath = async () => ({ success: true });
  const loader = new ChunkLoader();
  const tree = new TreeView('tree-viewport', loader, { win: window, deletePath });
  const topFiles = new TopFilesPanel({ removals: loader, win: window, state });
  const summary = new StatsPanel({ removals: loader, win: window });
  const diagram = new DiagramRenderer('diagram-container', { removals: loader, win: window, deletePath });
  loader.prepare(NODES.length, 1, 1, '/data');
  await loader.loadChunk(0);
  tree.expanded.add(0);
  tree.expanded.add(1);
  await tree.rebuild();
  summary.render(stats);
  topFiles.render(stats.top_files, true);
  diagram.setData(stats);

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
