import test from 'node:test';
import assert from 'node:assert/strict';
import { fakeHost, deferred, row } from './host-support.mjs';

const { ChunkLoader } = await import('../../frontend/js/tree/chunk-loader.js');
const { IconCache } = await import('../../frontend/js/tree/icon-cache.js');

const ROOT = { name: '', parent: 4294967295, node_type: 0, size: 30, depth: 0 };

function chunkReply(nodes, start = 0) {
  return { chunk_id: 0, total_chunks: 1, total_nodes: nodes.length, start_index: start, nodes };
}

test('a late chunk reply after prepare or release changes nothing', async (t) => {
  for (const reset of ['prepare', 'release']) {
    await t.test(reset, async () => {
      const held = deferred();
      const calls = fakeHost({ get_chunk: () => held.promise, release_scan: { success: true } });
      const loader = new ChunkLoader();
      loader.prepare(3, 1, 7, '/data');
      const pending = loader.loadChunk(0);
      if (reset === 'prepare') loader.prepare(3, 1, 8, '/other');
      else await loader.release();
      held.resolve(chunkReply([ROOT, row('a', 0), row('b', 0)]));
      await pending;
      assert.equal(loader.getNode(0), null);
      assert.deepEqual(loader.getChildrenIndices(0), []);
      assert.equal(loader.loadedChunks.size, 0);
      if (reset === 'release') {
        assert.deepEqual(calls.at(-1), { cmd: 'release_scan', args: { scanId: 7 } });
        assert.equal(loader.scanId, null);
        assert.equal(loader.rootPath, '');
      }
    });
  }
});

test('a late child list after prepare gives an empty list', async () => {
  const held = deferred();
  fakeHost({ get_children: () => held.promise });
  const loader = new ChunkLoader();
  loader.prepare(3, 1, 1);
  const pending = loader.fetchChildren(0);
  loader.prepare(3, 1, 2);
  held.resolve([{ ...row('a', 0), arena_index: 1 }]);
  assert.deepEqual(await pending, []);
});

test('a chunk running past the node count stores the rows below it', async () => {
  fakeHost({ get_chunk: chunkReply([ROOT, row('a', 0), row('b', 0), row('c', 0)]) });
  const loader = new ChunkLoader();
  let progress = null;
  loader.onProgress = (done, total) => { progress = [done, total]; };
  loader.prepare(2, 1, 1);
  await loader.loadChunk(0);
  assert.equal(loader.getNode(1).name, 'a');
  assert.equal(loader.getNode(1)._arenaIndex, 1);
  assert.equal(loader.getNode(2), null);
  assert.deepEqual(loader.getChildrenIndices(0), [1]);
  assert.deepEqual(progress, [1, 1]);
});

test('a node learnt from get_children and again from its chunk is listed once', async () => {
  fakeHost({ get_chunk: chunkReply([ROOT, row('a', 0), row('b', 0)]) });
  const loader = new ChunkLoader();
  loader.prepare(3, 1, 1);
  assert.equal(loader.storeNode(row('b', 0), 2), 2);
  await loader.loadChunk(0);
  assert.deepEqual(loader.getChildrenIndices(0), [2, 1]);
  assert.equal(loader.storeNode(row('x', 0), 3), null);
  assert.equal(loader.storeNode(row('x', 0), 1.5), null);
});

test('a failed chunk stays unstored so a later call tries again', async () => {
  let reply = { success: false, error: 'Chunk not found' };
  fakeHost({ get_chunk: () => reply });
  const loader = new ChunkLoader();
  loader.prepare(1, 1, 1);
  await loader.loadChunk(0);
  assert.equal(loader.loadedChunks.size, 0);
  reply = chunkReply([ROOT]);
  await loader.loadChunk(0);
  assert.equal(loader.getNode(0).name, '');
  await loader.loadChunk(5);
  assert.equal(loader.loadedChunks.size, 1);
});

test('a node removed after a move does not come back with a later chunk', async () => {
  const rows = [ROOT, row('dir', 0, { node_type: 0 }), row('keep', 0), row('inner', 1)];
  fakeHost({
    get_chunk: (args) => chunkReply(args.chunkIndex === 0 ? rows.slice(0, 2) : rows.slice(2), args.chunkIndex * 2),
    get_children: [{ ...rows[1], arena_index: 1 }, { ...rows[2], arena_index: 2 }],
  });
  const loader = new ChunkLoader();
  loader.prepare(4, 2, 1);
  loader.totalChunks = 2;
  await loader.loadChunk(0);
  loader.removeSubtree(1);
  await loader.loadChunk(1);
  assert.equal(loader.getNode(1), null);
  assert.deepEqual(loader.getChildrenIndices(0), [2]);
  assert.equal(loader.storeNode(rows[1], 1), null);
  const fetched = await loader.fetchChildrenBackend(0);
  assert.deepEqual(fetched.map((r) => r.arena_index), [2]);
});

test('ensureChunks loads only the missing chunks below the count', async () => {
  const asked = [];
  fakeHost({ get_chunk: (a) => { asked.push(a.chunkIndex); return chunkReply([], a.chunkIndex * 10000); } });
  const loader = new ChunkLoader();
  loader.prepare(30000, 3, 1);
  await loader.loadChunk(1);
  await loader.ensureChunks(0, 5);
  assert.deepEqual(asked.sort(), [0, 1, 2]);
});

test('two rows of one new type cause one get_icon call; an empty reply keeps the emoji', async () => {
  const held = deferred();
  const calls = fakeHost({ get_icon: () => held.promise });
  // Nothing is painted for an empty reply: the cache needs no window.
  const icons = new IconCache({});
  const a = icons.getIcon('a.ZIP', false);
  const b = icons.getIcon('b.zip', false);
  held.resolve('');
  assert.deepEqual(await Promise.all([a, b]), ['📦', '📦']);
  assert.equal(calls.length, 1);
  assert.equal(await icons.getIcon('c.zip', false), '📦');
  assert.equal(calls.length, 1);
  assert.deepEqual(calls[0].args, { path: 'a.ZIP', isDir: false });
});

test('an icon the back end could not draw now is asked again and never kept as the type\'s answer', async () => {
  // Two asks fail (its decoders busy, then none could start); the third
  // answers that the type has no icon, which is kept.
  // The waits run on a clock of the test's own: each is taken at once and
  // noted, so no ask lands after the test, in another's host.
  const replies = [{ success: false, error: 'busy' }, { success: false, error: 'picture decoder could not start' }, ''];
  let calls = fakeHost({ get_icon: () => replies.shift() });
  const waits = [];
  const icons = new IconCache({ setTimeout: (fn, ms) => { waits.push(ms); fn(); } });
  assert.equal(await icons.getIcon('a.pdf', false), '📄');
  assert.equal(calls.length, 3);
  assert.deepEqual(waits, [500, 1000], 'a little later each time');
  assert.equal(icons.peek('b.pdf', false), '📄');
  // Every ask fails: the emoji stands in, and the next row of the type asks again.
  calls = fakeHost({ get_icon: { success: false, error: 'busy' } });
  waits.length = 0;
  assert.equal(await icons.getIcon('a.zip', false), '📦');
  assert.equal(calls.length, 5);
  assert.deepEqual(waits, [500, 1000, 2000, 4000], 'a few times');
  assert.equal(icons.peek('a.zip', false), undefined);
  await icons.getIcon('b.zip', false);
  assert.equal(calls.length, 10);
});

test('chunks come in columns and are stored as the same rows', async () => {
  const objects = [
    { arena_index: 4, chunk_id: 2, depth: 0, dir_count: 1, file_count: 1, first_child: 5, mtime: 0, name: '', next_sibling: 4294967295, node_type: 0, parent: 4294967295, size: 9 },
    { arena_index: 5, chunk_id: 2, depth: 1, dir_count: 0, file_count: 0, first_child: 4294967295, mtime: 1700000000, name: 'a,"b"', next_sibling: 4294967295, node_type: 1, parent: 4, size: 9 },
  ];
  const fields = ['depth', 'dir_count', 'file_count', 'first_child', 'mtime', 'name', 'next_sibling', 'node_type', 'parent', 'size'];
  const good = { chunk_id: 2, total_chunks: 3, total_nodes: 6, start_index: 4, fields, nodes: fields.map((f) => objects.map((o) => o[f])) };
  let reply = good;
  const calls = fakeHost({ get_chunk: () => reply });
  const loader = new ChunkLoader();
  loader.prepare(6, 3, 1);
  await loader.loadChunk(2);
  assert.deepEqual(calls[0].args, { scanId: 1, chunkIndex: 2, rows: 'columns' });
  assert.deepEqual(loader.getNode(5), { ...objects[1], _arenaIndex: 5 });
  assert.deepEqual(loader.getNode(4), { ...objects[0], _arenaIndex: 4 });
  assert.deepEqual(loader.getChildrenIndices(4), [5]);
  // Fields the page does not know, or columns of unequal length, leave the chunk unstored.
  const bad = [
    { ...good, fields: [...fields].reverse() },
    { ...good, nodes: good.nodes.map((col, f) => (f === 9 ? col.slice(1) : col)) },
    { ...good, nodes: good.nodes.slice(1) },
  ];
  for (const b of bad) {
    reply = { ...b, chunk_id: 1, start_index: 2 };
    await loader.loadChunk(1);
    assert.equal(loader.loadedChunks.has(1), false);
    assert.equal(loader.getNode(2), null);
  }
});

test('the head of the arena is stored without counting chunk 0 as loaded, which comes later without the progress hook', async () => {
  const calls = fakeHost({ get_chunk: (args) => chunkReply(args.settings ? [ROOT, row('a', 0)] : [ROOT, row('a', 0), row('b', 0)]) });
  const loader = new ChunkLoader();
  let progress = 0;
  loader.onProgress = () => { progress++; };
  loader.prepare(3, 1, 7, '/data');
  await loader.loadHead();
  assert.deepEqual(calls.map((c) => c.args), [{ scanId: 7, chunkIndex: 0, rows: 'columns', settings: { chunk_size: 500 } }]);
  assert.deepEqual([loader.getNode(1).name, loader.getNode(2), loader.loadedChunks.has(0)], ['a', null, false]);
  await loader.loadChunk(0, null, { quiet: true });
  assert.deepEqual([loader.getNode(2).name, loader.loadedChunks.has(0), progress], ['b', true, 0]);
  assert.deepEqual(loader.getChildrenIndices(0), [1, 2], 'a row stored twice is listed once');
  await loader.loadHead();
  assert.equal(calls.length, 2, 'no head once the chunk is in');
});

test('a child page asked early answers the first fetch of that page, unless it is unusable', async () => {
  const QUERY = { offset: 0, limit: 5000, sortBy: 'size', sortDesc: true };
  const PAGE = { offset: 0, rows: [{ ...row('a', 0), arena_index: 1 }], total: 1 };
  const EMPTY = { offset: 0, rows: [], total: 0 };
  const ROOT_OF = (first) => ({ ...ROOT, first_child: first });
  // [case, the root as stored, the early answer, the query fetched, how many times get_children is asked]
  const cases = [
    ['the same page', ROOT_OF(1), Promise.resolve(PAGE), QUERY, 0],
    ['another order', ROOT_OF(1), Promise.resolve(PAGE), { ...QUERY, sortBy: 'name' }, 1],
    ['a failed ask', ROOT_OF(1), Promise.reject(new Error('gone')), QUERY, 1],
    ['empty for a folder with children', ROOT_OF(1), Promise.resolve(EMPTY), QUERY, 1],
    ['empty for an empty folder', ROOT_OF(4294967295), Promise.resolve(EMPTY), QUERY, 0],
    ['empty with no row for the folder', null, Promise.resolve(EMPTY), QUERY, 1],
  ];
  for (const [label, root, early, query, asks] of cases) {
    early.catch(() => {});
    const calls = fakeHost({ get_children: PAGE });
    const loader = new ChunkLoader();
    loader.prepare(2, 1, 7, '/data');
    if (root) loader.storeNode(root, 0);
    loader.expectChildrenPage(0, QUERY, early);
    const got = await loader.fetchChildrenPage(0, query);
    assert.equal(calls.length, asks, label);
    if (asks) assert.deepEqual(calls[0].args, { nodeIndex: 0, scanId: 7, offset: 0, limit: 5000, sortBy: query.sortBy, sortOrder: 'desc' }, label);
    const expected = root && root.first_child !== 4294967295 || asks ? ['a'] : [];
    assert.deepEqual(got.rows.map((r) => r.name), expected, label);
    // Taken once: the next fetch asks.
    await loader.fetchChildrenPage(0, QUERY);
    assert.equal(calls.length, asks + 1, label + ': once');
  }
});

test('a child page asked early for another scan is dropped by prepare', async () => {
  const calls = fakeHost({ get_children: { offset: 0, rows: [], total: 0 } });
  const loader = new ChunkLoader();
  loader.prepare(2, 1, 7, '/data');
  loader.expectChildrenPage(0, { offset: 0, limit: 5000, sortBy: 'size', sortDesc: true },
    Promise.resolve({ offset: 0, rows: [{ ...row('old', 0), arena_index: 1 }], total: 1 }));
  loader.prepare(2, 1, 8, '/data');
  const got = await loader.fetchChildrenPage(0, { offset: 0, limit: 5000, sortBy: 'size', sortDesc: true });
  assert.deepEqual([got.rows.length, calls.length], [0, 1]);
});
