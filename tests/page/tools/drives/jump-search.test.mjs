import test from 'node:test';
import assert from 'node:assert/strict';
import { setup, settle, key } from './support.mjs';
import { hitsOf } from '../../../../frontend/js/tools/drives/jump-search.js';
import { pageState } from '../../../../frontend/js/lib/page-state.js';

const { publishApp, publishGlobals } = await import('../../../../frontend/js/app/publish.js');
const { installDriveTools } = await import('../../../../frontend/js/tools/drives/index.js');
// The drive tools as the page publishes them.
const publishDriveTools = (w) => { const tools = installDriveTools(w); publishApp(w, tools.app); publishGlobals(w, tools.globals); };
const PAGE = '<!doctype html><html><body><input id="scan-path"><div id="tree-scroll" tabindex="0"></div></body></html>';

function start(replies, { tree = true, text = '/scan' } = {}) {
  const env = setup(PAGE, replies);
  env.doc.getElementById('scan-path').value = text;
  if (tree) pageState(env.w).views.treeView = {};
  publishDriveTools(env.w);
  env.jumps = [];
  env.w.addEventListener('diagram-jump-to-path', (e) => env.jumps.push(e.detail.path));
  return env;
}

function type(env, text) {
  const input = env.doc.getElementById('jump-input');
  input.value = text;
  input.dispatchEvent(new env.w.Event('input'));
}

const wait = (ms) => new Promise((r) => setTimeout(r, ms));

test('hits come as a list, or in data or result', () => {
  assert.deepEqual(hitsOf([1]), [1]);
  assert.deepEqual(hitsOf({ data: [2] }), [2]);
  assert.deepEqual(hitsOf({ result: [3] }), [3]);
  assert.deepEqual(hitsOf({ success: true }), []);
});

test('Ctrl+J opens only with a tree and a scan path', () => {
  for (const [opts, opens] of [[{}, true], [{ tree: false }, false], [{ text: '' }, false]]) {
    const env = start({}, opts);
    key(env.w, env.doc.body, 'J', { ctrlKey: true });
    const box = env.doc.getElementById('jump-overlay');
    assert.equal(!!box && !box.hidden, opens, JSON.stringify(opts));
  }
  const env = start({});
  key(env.w, env.doc.body, 'j', { metaKey: true });
  key(env.w, env.doc.body, 'j', { ctrlKey: true });
  assert.equal(env.doc.getElementById('jump-overlay').hidden, true, 'a second press closes it');
});

test('one character asks nothing; a search shows hits as text and jumps', async () => {
  const env = start({ search_tree: [
    { name: '<i>a</i>', path: '/scan/a', is_dir: true, size_human: '1 KB' },
    { name: 'ab.txt', path: '/scan/ab.txt', is_dir: false, size: 2048 },
  ] });
  env.w.__jumpSearch.open();
  type(env, 'a');
  await wait(200);
  assert.equal(env.calls.length, 0);
  assert.equal(env.doc.getElementById('jump-list').textContent, 'Type at least 2 characters…');
  type(env, ' ab ');
  await wait(200);
  await settle();
  assert.deepEqual(env.calls, [{ cmd: 'search_tree', args: { query: 'ab', limit: 60 } }]);
  assert.equal(env.doc.getElementById('jump-hint').textContent, '2 match(es)');
  const rows = env.doc.querySelectorAll('.jump-row');
  assert.equal(rows[0].querySelector('.jump-name').textContent, '<i>a</i>');
  assert.equal(env.doc.querySelector('i'), null);
  assert.equal(rows[1].querySelector('.jump-size').textContent, '2.00 KB');
  const input = env.doc.getElementById('jump-input');
  key(env.w, input, 'ArrowUp');
  assert.ok(env.doc.querySelectorAll('.jump-row')[1].classList.contains('highlighted'), 'wraps to the last');
  key(env.w, input, 'Enter');
  assert.deepEqual(env.jumps, ['/scan/ab.txt']);
  assert.equal(env.doc.getElementById('jump-overlay').hidden, true);
  assert.equal(env.doc.activeElement.id, 'tree-scroll', 'the tree\'s keys go on from the row revealed');
});

test('a slow answer to an older search is dropped', async () => {
  const answers = {};
  const env = start({ search_tree: (args) => new Promise((r) => { answers[args.query] = r; }) });
  env.w.__jumpSearch.open();
  type(env, 'ab');
  await wait(200);
  type(env, 'abc');
  await wait(200);
  answers.abc([{ name: 'abc', path: '/scan/abc' }]);
  await settle();
  answers.ab([{ name: 'ab1', path: '/1' }, { name: 'ab2', path: '/2' }]);
  await settle();
  assert.deepEqual([...env.doc.querySelectorAll('.jump-name')].map((n) => n.textContent), ['abc']);
  key(env.w, env.doc.getElementById('jump-input'), 'Enter');
  assert.deepEqual(env.jumps, ['/scan/abc'], 'Enter takes the only hit');
});

test('failure, no matches and Escape', async () => {
  const env = start({ search_tree: () => Promise.reject(new Error('no scan')) });
  env.w.__jumpSearch.open();
  type(env, 'zz');
  await wait(200);
  await settle();
  assert.equal(env.doc.querySelector('.jump-error').textContent, 'Search failed.');
  env.replies.search_tree = [];
  type(env, 'zzz');
  await wait(200);
  await settle();
  assert.equal(env.doc.getElementById('jump-list').textContent, 'No matches.');
  assert.equal(env.doc.getElementById('jump-hint').textContent, '');
  key(env.w, env.doc.getElementById('jump-input'), 'Escape');
  assert.equal(env.doc.getElementById('jump-overlay').hidden, true);
});
