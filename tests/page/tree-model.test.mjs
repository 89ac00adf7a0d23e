import test from 'node:test';
import assert from 'node:assert/strict';
import { fakeHost, deferred, row } from './host-support.mjs';

const { ChunkLoader } = await import('../../frontend/js/tree/chunk-loader.js');
const M = await import('../../frontend/js/tree/tree-model.js');

const MB = 1048576;
const NODES = [
  { name: '', parent: 4294967295, node_type: 0, size: 2 * MB + 200, depth: 0, file_count: 4, dir_count: 1 },
  row('docs', 0, { node_type: 0, size: MB + 100, file_count: 2, dir_count: 0, mtime: 1700000000 }),
  row('exact.bin', 0, { size: MB, mtime: 1600000000 }),
  row('small.txt', 0, { size: 100, mtime: 1800000000 }),
  row('Report.PDF', 1, { size: MB, depth: 2 }),
  row('notes.txt', 1, { size: 100, depth: 2 }),
];

async function loaded(root = '/data') {
  fakeHost({ get_chunk: { chunk_id: 0, total_chunks: 1, total_nodes: NODES.length, start_index: 0, nodes: NODES.map((n) => ({ ...n })) } });
  const loader = new ChunkLoader();
  loader.prepare(NODES.length, 1, 1, root);
  await loader.loadChunk(0);
  return loader;
}

const base = { sortBy: 'size', sortDesc: true, nameFilter: '', minSize: 0, typeFilter: 'all', sleep: (ms) => new Promise((r) => setTimeout(r, ms)) };

test('rows, sort and filters', async () => {
  const loader = await loaded();
  const cases = [
    ['size descending', { expanded: new Set([0]) }, [0, 1, 2, 3]],
    ['size ascending', { expanded: new Set([0]), sortDesc: false }, [0, 3, 2, 1]],
    ['name ascending', { expanded: new Set([0, 1]), sortBy: 'name', sortDesc: false }, [0, 1, 5, 4, 2, 3]],
    ['date descending', { expanded: new Set([0]), sortBy: 'date' }, [0, 3, 1, 2]],
    ['1 MB keeps a file of exactly 1,048,576 bytes', { expanded: new Set([0, 1]), minSize: MB }, [0, 1, 4, 2]],
    ['a folder below the minimum stays', { expanded: new Set([0]), minSize: 2 * MB }, [0, 1]],
    ['type filter matches upper-case names', { expanded: new Set([0, 1]), typeFilter: 'pdf' }, [0, 1, 4]],
    ['name filter keeps a collapsed folder with a match below', { expanded: new Set([0]), nameFilter: 'report' }, [0, 1]],
    ['name filter hides other files', { expanded: new Set([0, 1]), nameFilter: 'notes' }, [0, 1, 5]],
    ['collapsed root lists itself', { expanded: new Set() }, [0]],
  ];
  for (const [label, opts, expected] of cases) {
    const out = await M.buildRows(loader, { ...base, ...opts });
    assert.deepEqual(out.rows, expected, label);
  }
  const out = await M.buildRows(loader, { ...base, expanded: new Set([0]) });
  assert.deepEqual([out.maxSize, out.maxFileCount, out.maxDirCount], [2 * MB + 200, 4, 1]);
});

test('first click on a new column sorts descending; the same column flips', () => {
  const cases = [
    [{ sortBy: 'size', sortDesc: true }, 'name', { sortBy: 'name', sortDesc: true }],
    [{ sortBy: 'name', sortDesc: true }, 'name', { sortBy: 'name', sortDesc: false }],
    [{ sortBy: 'name', sortDesc: false }, 'name', { sortBy: 'name', sortDesc: true }],
    [{ sortBy: 'size', sortDesc: false }, 'date', { sortBy: 'date', sortDesc: true }],
  ];
  for (const [cur, col, expected] of cases) assert.deepEqual(M.nextSort(cur, col), expected);
});

test('custom type answers', () => {
  const cases = [[' ISO , .zip,, ', 'iso|.zip'], ['', null], ['  , ', null], [null, null], ['mp4', 'mp4']];
  for (const [answer, expected] of cases) assert.equal(M.parseCustomTypes(answer), expected, String(answer));
  assert.equal(M.passesFileFilters({ node_type: 1, name: 'a.zip', size: 1 }, 0, 'iso|.zip'), false);
  assert.equal(M.passesFileFilters({ node_type: 1, name: 'a.ISO', size: 1 }, 0, 'iso|.zip'), true);
});

test('full paths come from the scanned root', async () => {
  const cases = [
    ['/data', 4, '/data/docs/Report.PDF'],
    ['/data/', 2, '/data/exact.bin'],
    ['/', 4, '/docs/Report.PDF'],
    ['/x\\', 4, '/x\\/docs/Report.PDF'],
    ['', 4, 'docs/Report.PDF'],
    ['/data', 0, ''],
  ];
  for (const [root, i, expected] of cases) {
    const loader = await loaded(root);
    assert.equal(M.nodePath(loader, i, loader.rootPath), expected, root + ' ' + i);
  }
});

// A path with a name left out names another file: a node deeper than any
// fixed count of steps keeps every name, and one whose chain does not reach
// the root (an ancestor not loaded, a loop) has no path, so nothing acts on it.
test('a deep node\'s path keeps every name; one cut off from the root has none', async () => {
  const { namesFromRoot, nodePath: searchPath } = await import('../../frontend/js/app/tools-search.js');
  const depth = 1500;
  const nodes = [{ name: 'r', parent: M.NO_NODE, node_type: 0 }];
  for (let d = 1; d <= depth; d++) nodes.push({ name: 'l' + d, parent: d - 1, node_type: d === depth ? 1 : 0 });
  const whole = '/r/' + nodes.slice(1).map((n) => n.name).join('/');
  const store = (list) => ({ getNode: (k) => list[k] });
  assert.equal(M.nodePath(store(nodes), depth, '/r'), whole);
  assert.equal(searchPath(nodes, depth, '/r'), whole);
  assert.equal(namesFromRoot(nodes, depth).length, depth + 1);
  const cut = nodes.map((n, i) => (i === 700 ? undefined : n));
  const loop = nodes.map((n, i) => (i === 1 ? { ...n, parent: 5 } : n));
  for (const [label, list] of [['an ancestor not loaded', cut], ['a loop', loop]]) {
    assert.equal(M.nodePath(store(list), depth, '/r'), '', label);
    assert.equal(searchPath(list, depth, '/r'), '', label);
  }
});

test('paths to reveal below the root', () => {
  const cases = [
    ['/data', '/data/docs/x', ['docs', 'x']],
    ['/data/', '/data', []],
    ['/data', '/database/x', null],
    ['/data', '/other/x', null],
    ['/', '/a/b', ['a', 'b']],
    ['/d\\', '/d/e', null],
  ];
  for (const [root, path, expected] of cases) assert.deepEqual(M.pathSegmentsBelow(root, path), expected, root + ' ' + path);
});

test('an open folder lists the children that lie in chunks not stored yet', async () => {
  const calls = fakeHost({
    get_chunk: { start_index: 0, nodes: [{ ...NODES[0] }, { ...NODES[1] }] },
    get_children: (a) => (a.nodeIndex === 0 ? [1, 2, 3].map((i) => ({ ...NODES[i], arena_index: i })) : []),
  });
  const loader = new ChunkLoader();
  loader.prepare(6, 1, 1, '/data');
  await loader.loadChunk(0);
  assert.deepEqual(loader.getChildrenIndices(0), [1]);
  const out = await M.buildRows(loader, { ...base, expanded: new Set([0]) });
  assert.deepEqual(out.rows, [0, 1, 2, 3]);
  await M.buildRows(loader, { ...base, expanded: new Set([0]) });
  assert.equal(calls.filter((c) => c.cmd === 'get_children').length, 1, 'asked once per folder');
});

test('a build whose generation changes while it waits returns nothing', async () => {
  const held = deferred();
  fakeHost({
    get_chunk: { start_index: 0, nodes: [{ ...NODES[0] }] },
    get_children: () => held.promise,
  });
  const loader = new ChunkLoader();
  loader.prepare(6, 1, 1, '/data');
  await loader.loadChunk(0);
  const pending = M.buildRows(loader, { ...base, expanded: new Set([0]) });
  loader.prepare(6, 1, 2, '/data');
  held.resolve([{ ...NODES[1], arena_index: 1 }]);
  assert.equal(await pending, null);
});

test('row texts', () => {
  assert.equal(M.formatDate(0), '—');
  assert.match(M.formatDate(1709800000, 'en'), /^\d{1,2} (Jan|Feb|Mar) 2024$/);
  // The month stays the English abbreviation in every language; the day and
  // the year take the language's own digits, as every other figure does.
  for (const [lang, want] of [['de', /^\d{1,2} (Feb|Mar) 2024$/], ['ar-u-nu-arab', /^[٠-٩]{1,2} (Feb|Mar) ٢٠٢٤$/]]) {
    assert.match(M.formatDate(1709800000, lang), want, lang);
  }
  const cases = [[71, 'var(--accent-red)'], [41, '#bb8009'], [11, '#3fb950'], [10, 'var(--accent-green)']];
  for (const [pct, part] of cases) assert.ok(M.barColour(pct).includes(part), String(pct));
  assert.equal(M.emojiForName('clip.MKV'), '🎬');
  assert.equal(M.emojiForName('disk.dmg'), '🗜️');
  assert.equal(M.emojiForName('noext'), '📄');
  const csv = M.selectionCsv([
    { path: '/d/a,"b".txt', node: { node_type: 1, size: 5 } },
    { path: '/d/dir', node: { node_type: 0, size: 9, file_count: 2, dir_count: 1 } },
    { path: '', node: { node_type: 1 } },
  ]);
  assert.equal(csv, 'Path,Size,File Count,Dir Count,Type\n"/d/a,""b"".txt",5,0,0,File\n/d/dir,9,2,1,Directory\n');
});

// A row the list must show (a path jumped to) is listed even when it lies
// past its folder's page, and so is each folder on the way to it; the
// folder's "more" entry counts what is still left out.
test('pinned rows past a folder\'s page are listed, with the folders above them', async () => {
  const FOLDERS = 5003;
  const nodes = [{ name: '', parent: 4294967295, node_type: 0, size: 1e9, depth: 0, file_count: 1, dir_count: FOLDERS }];
  for (let k = 0; k < FOLDERS; k++) nodes.push(row('d' + k, 0, { node_type: 0, size: 10 + k, file_count: k === 0 ? 1 : 0 }));
  nodes.push(row('x.txt', 1, { size: 1, depth: 2 }));
  const deep = nodes.length - 1;
  fakeHost({
    get_chunk: { start_index: 0, nodes: nodes.map((n) => ({ ...n })) },
    get_children: (a) => {
      const kids = nodes.map((n, i) => ({ ...n, arena_index: i })).filter((n) => n.parent === a.nodeIndex)
        .sort((x, y) => y.size - x.size);
      return { offset: 0, rows: kids.slice(0, a.limit), total: kids.length };
    },
  });
  const loader = new ChunkLoader();
  loader.prepare(nodes.length, 1, 1, '/data');
  await loader.loadChunk(0);
  const cases = [
    ['nothing pinned', new Set(), { last: 4, more: 3, listed: [] }],
    ['the file and its folder', new Set([1, deep]), { last: deep, more: 2, listed: [1, deep] }],
    ['a folder past the page alone', new Set([2]), { last: 2, more: 2, listed: [2] }],
  ];
  for (const [label, pinned, want] of cases) {
    const out = await M.buildRows(loader, { ...base, expanded: new Set([0, 1]), pinned });
    assert.equal(out.rows.length, 1 + M.MAX_ROWS + want.listed.length, label);
    for (const i of want.listed) assert.ok(out.rows.includes(i), label + ': ' + i + ' listed');
    assert.equal(out.rows.at(-1), want.last, label);
    assert.deepEqual(out.items.at(-1), { parent: 0, n: want.more }, label);
    // The pinned rows follow the page, each folder directly above its own.
    if (want.listed.length === 2) assert.deepEqual(out.rows.slice(-2), [1, deep], label);
  }
});
