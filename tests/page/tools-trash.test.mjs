// The Trash Recovery panel, the Tools menu's actions and searches, and the
// Undo offer's choice of items.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';
import { deferred } from './host-support.mjs';
import { translateThroughWindow, servicesThroughWindow, pageTables } from './translator-support.mjs';

// This file's fakes of window.t / window.__, window.showToast and the
// dialogs are the page's translator and services.
translateThroughWindow();
servicesThroughWindow();
// Imported after the support module has put the fake bridge in place.
const { visibleRows } = await import('../../frontend/js/tools/trash/trash-model.js');
const { restoreInBatches, restoreToast, trashChanged } = await import('../../frontend/js/lib/trash-restore.js');
const { makeMoveToTrash } = await import('../../frontend/js/ui/move-to-trash.js');
const { undoCandidates } = await import('../../frontend/js/lib/trash-undo.js');
const { TrashRecovery, getTrashRecovery } = await import('../../frontend/js/tools/trash/trash-recovery.js');
const { scheduleFrom } = await import('../../frontend/js/tools/trash/apfs-panel.js');
const { emptiedPartlyText } = await import('../../frontend/js/tools/trash/trash-model.js');
const { LOOKALIKES, assertApart } = await import('./lookalike-names.mjs');
const TEXTS = pageTables();
const { initTools, trapFocus } = await import('../../frontend/js/app/tools-menu.js');
const { patternRegex, criteriaFrom, fileMatches, confirmedEmpty } = await import('../../frontend/js/app/tools-search.js');
const { NO_NODE: NO_PARENT } = await import('../../frontend/js/tree/tree-model.js');
const { setPageLanguage } = await import('../../frontend/js/lib/format.js');
// A test that speaks another language leaves the page in its own again.
afterEach(() => setPageLanguage(null));

const EN = {
  'trash.summary_all': '{n} shown · {size}', 'trash.summary_all_total': '{n} shown · {size} · {total} total',
  'trash.summary_selected': '{n} shown · {size} selected ({count})', 'trash.items': '{n} items',
  'trash.restore_confirm': 'Restore {n} item(s) from Trash?', 'trash.delete_failed': 'Failed to delete: {name}',
  'trash.no_selection': 'Nothing selected', 'action.searching': 'Searching... {percent}%',
  'smart.title': 'Drive health',
  'confirm.empty_trash': 'Empty Trash?', 'status.trash_emptied': 'Trash emptied', 'trash.empty': 'The Trash is empty.',
  'trash.delete_confirm': 'Permanently delete {n} item(s)? This cannot be undone.',
  'btn.scan': 'Scan',
};

// A page with a fake host: replies scripted by command, every call recorded.
function page(replies = {}, html) {
  const w = installDom(html || '<!doctype html><html><body><div class="status-bar"></div></body></html>');
  w.t = (k) => EN[k] ?? TEXTS.en[k] ?? k;
  w.__ = w.t;
  globalThis.window = w;
  const calls = [];
  globalThis.__fakeInvoke = (cmd, args) => {
    calls.push({ cmd, args });
    const r = replies[cmd];
    if (r === undefined) return Promise.reject(new Error('unexpected command ' + cmd));
    return typeof r === 'function' ? r(args) : r;
  };
  const toasts = [];
  const alerts = [];
  w.showToast = (text, kind) => toasts.push([text, kind]);
  w.confirmDialog = async () => true;
  w.alertDialog = async (text) => { alerts.push(text); };
  w.app = {};
  return { w, calls, toasts, alerts };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const items = (n, extra = () => ({})) => Array.from({ length: n }, (_, i) => ({
  name: 'f' + String(i).padStart(4, '0'), path: '/t/files/f' + i, original_path: '/home/u/f' + i,
  deleted_at: '2024-01-01 00:00:00', is_dir: false, size: 1024, ...extra(i),
}));

test('the recovery panel shows 200 rows at a time with a button for the rest', async () => {
  const { w } = page({ list_trash: items(450) });
  const panel = new TrashRecovery(window);
  await panel.open();
  const summary = () => w.document.getElementById('trash-summary').textContent;
  const rows = () => w.document.querySelectorAll('.trash-item').length;
  assert.equal(rows(), 200);
  assert.equal(summary(), '200 shown · 200.00 KB');
  assert.equal(w.document.getElementById('trash-show-more').textContent, 'Show 250 more...');
  w.document.getElementById('trash-show-more').click();
  assert.equal(rows(), 400);
  assert.equal(w.document.getElementById('trash-show-more').textContent, 'Show 50 more...');
  w.document.getElementById('trash-show-more').click();
  assert.equal(rows(), 450);
  assert.equal(w.document.getElementById('trash-show-more'), null);
  w.document.querySelector('.trash-item .trash-name').click();
  assert.equal(summary(), '450 shown · 1.00 KB selected (1)');
});

test('a language change redraws the panel\'s fixed texts and its list, and a failed list says so again', async () => {
  let fail = false;
  const { w } = page({ list_trash: () => (fail ? Promise.reject(new Error('gone')) : items(3)) });
  const panel = new TrashRecovery(window);
  await panel.open();
  const doc = w.document;
  const texts = () => ({
    title: doc.querySelector('#trash-panel h3').textContent,
    filter: doc.getElementById('trash-search').placeholder,
    type: [...doc.getElementById('trash-type').options].map((o) => o.textContent),
    close: doc.getElementById('trash-close').textContent,
    summary: doc.getElementById('trash-summary').textContent,
  });
  const english = texts();
  const german = { 'trash.title': 'Papierkorb', 'trash.filter': 'Filtern', 'trash.type_all': 'Alle', 'trash.close': 'Schließen',
    'trash.summary_all': '{n} angezeigt · {size}', 'trash.failed': 'Papierkorb nicht lesbar' };
  w.t = (k) => german[k] ?? EN[k] ?? TEXTS.en[k] ?? k;
  w.__ = w.t;
  w.dispatchEvent(new w.CustomEvent('locale-changed', { detail: { lang: 'de' } }));
  const now = texts();
  assert.equal(now.title, 'Papierkorb');
  assert.equal(now.filter, '🔍 Filtern');
  assert.equal(now.type[0], 'Alle');
  assert.deepEqual(now.type.slice(1), english.type.slice(1));
  assert.equal(now.close, 'Schließen');
  assert.equal(now.summary, '3 angezeigt · 3.00 KB');
  assert.equal(doc.querySelectorAll('.trash-item').length, 3);

  fail = true;
  await panel.open();
  w.t = (k) => (k === 'trash.failed' ? 'The Trash could not be read' : german[k] ?? EN[k] ?? TEXTS.en[k] ?? k);
  w.__ = w.t;
  w.dispatchEvent(new w.CustomEvent('locale-changed', { detail: { lang: 'en' } }));
  assert.equal(doc.querySelector('.trash-failed').textContent, 'The Trash could not be read');
  assert.equal(doc.querySelectorAll('.trash-item').length, 0);
});

test('rows filter by name in any case, by type, and sort by size and date', () => {
  const list = [
    { name: 'Report.docx', size: 5, deleted_at: '2024-01-02', is_dir: false },
    { name: 'photos', size: 0, deleted_at: '2024-03-01', is_dir: true },
    { name: 'big.iso', size: 900, deleted_at: '2023-12-31', is_dir: false },
  ];
  const names = (opts) => visibleRows(list, opts).map((r) => r.item.name);
  const cases = [
    [{ filter: 'rep' }, ['Report.docx']],
    [{ type: 'dir' }, ['photos']],
    [{ type: 'file', sort: 'size' }, ['big.iso', 'Report.docx']],
    [{ sort: 'date' }, ['photos', 'Report.docx', 'big.iso']],
  ];
  for (const [opts, want] of cases) assert.deepEqual(names(opts), want, JSON.stringify(opts));
});

test('restoring counts answers without "restored_to" as failures', async () => {
  const { w, toasts, calls } = page({
    list_trash: items(3),
    restore_trash: (a) => (a.trashPath === '/t/files/f1' ? { success: false, error: 'File not found' } : { restored_to: a.originalPath }),
  });
  const errors = [];
  const oldError = console.error;
  console.error = (...a) => errors.push(a);
  try {
    const panel = new TrashRecovery(window);
    await panel.open();
    w.document.getElementById('trash-select-all').click();
    w.document.getElementById('trash-restore-selected').click();
    for (let i = 0; i < 10 && !toasts.length; i++) await flush();
  } finally {
    console.error = oldError;
  }
  assert.deepEqual(toasts, [['2/3 restored, 1 failed\nf0001: File not found', 'warning']]);
  assert.equal(calls.filter((c) => c.cmd === 'list_trash').length, 2, 'the list is read again after the restore');
  assert.deepEqual(calls.filter((c) => c.cmd === 'restore_trash').map((c) => c.args.originalPath), ['/home/u/f0', '/home/u/f1', '/home/u/f2']);
  assert.equal(errors[0][0], 'Restore failed:');
  assert.deepEqual(restoreToast(3, 3, 0), { key: 'trash.restored', vars: { done: 3, asked: 3 }, kind: 'success' });
});

test('restores go ten at a time', async () => {
  const gates = [];
  const restore = () => { const d = deferred(); gates.push(d); return d.promise; };
  const running = restoreInBatches(items(12), [...Array(12).keys()], restore, () => {});
  await flush();
  assert.equal(gates.length, 10);
  gates.forEach((g) => g.resolve({ restored_to: '/x' }));
  await flush();
  assert.equal(gates.length, 12);
  gates.slice(10).forEach((g) => g.resolve({ success: false }));
  assert.deepEqual(await running.then((r) => [r.restored, r.failed]), [10, 2]);
});

test('deleting for good asks once, naming each item\'s original place, and reports refusals', async () => {
  const replies = [{ success: false, error: 'Cannot remove x: busy' }, { success: true }, { success: true }];
  const { w, alerts, calls, toasts } = page({ list_trash: items(3), delete_permanent: () => replies.shift() });
  w.app.deletePermanent = async () => { throw new Error('asks once per item'); };
  const asked = [];
  let answer = false;
  const irreversible = [];
  w.confirmDialog = async (text, options) => { asked.push(text); irreversible.push(options && options.irreversible); return answer; };
  const panel = new TrashRecovery(window);
  await panel.open();
  w.document.getElementById('trash-delete-selected').click();
  await flush();
  assert.deepEqual(alerts, ['Nothing selected']);
  w.document.getElementById('trash-select-all').click();
  await panel._deleteSelected();
  assert.deepEqual(asked, ['Permanently delete 3 item(s)? This cannot be undone.\n\n/home/u/f0\n/home/u/f1\n/home/u/f2']);
  assert.deepEqual(irreversible, [true], 'the question starts on Cancel');
  assert.equal(calls.filter((c) => c.cmd === 'delete_permanent').length, 0, 'declined: nothing deleted');
  answer = true;
  await panel._deleteSelected();
  assert.deepEqual(calls.filter((c) => c.cmd === 'delete_permanent').map((c) => c.args.path), ['/t/files/f0', '/t/files/f1', '/t/files/f2']);
  // The end of the run is one message: how many went, how many failed, and
  // what stayed, by the place named in the question, with why.
  assert.deepEqual(alerts.slice(1), ['2/3 deleted permanently, 1 failed\n\n/home/u/f0: Cannot remove x: busy']);
  assert.deepEqual(toasts, []);
  replies.push({ success: true });
  w.document.querySelector('.trash-item .trash-name').click();
  await panel._deleteSelected();
  assert.deepEqual(toasts, [['1/1 deleted permanently', 'success']]);
});

test('a Delete Permanently that fails for 12 items says so once, naming each item left and why', async () => {
  const failing = items(12);
  const { w, alerts, toasts } = page({
    list_trash: failing,
    delete_permanent: (a) => (a.path === '/t/files/f3' ? Promise.reject(new Error('host refused')) : { success: false, error: 'Cannot remove ' + a.path + ': busy' }),
  });
  const panel = new TrashRecovery(window);
  await panel.open();
  w.document.getElementById('trash-select-all').click();
  await panel._deleteSelected();
  assert.equal(alerts.length, 1, 'one message, not one per item: ' + JSON.stringify(alerts));
  assert.deepEqual(toasts, []);
  const lines = alerts[0].split('\n');
  assert.equal(lines[0], '0/12 deleted permanently, 12 failed');
  // The first ten by name and why, then how many more (as the question counts them).
  assert.deepEqual(lines.slice(2), [
    ...failing.slice(0, 10).map((it, i) => it.original_path + ': ' + (i === 3 ? 'host refused' : 'Cannot remove ' + it.path + ': busy')),
    '+ 2',
  ]);
});

// Where the user deletes for good, names that differ only in blanks, tabs
// or line breaks read apart: the rows, their tooltips, the question, the
// message of what stayed, the note after an Empty Trash that left items,
// its toast, and the Undo's failures.
test('Trash Recovery, its question and messages, and Undo draw look-alike names apart', async () => {
  const listed = LOOKALIKES.map((name, i) => ({
    name, path: '/t/files/' + i, original_path: '/h/' + name, deleted_at: '2024-01-01', is_dir: false, size: 1,
  }));
  const { w, alerts } = page({ list_trash: listed, delete_permanent: { success: false, error: 'busy' } });
  const asked = [];
  w.confirmDialog = async (text) => { asked.push(text); return true; };
  const panel = new TrashRecovery(window);
  await panel.open();
  const rows = [...w.document.querySelectorAll('.trash-item')].sort((a, b) => a.dataset.idx - b.dataset.idx);
  assertApart(rows.map((r) => r.querySelector('.trash-name').textContent), 'a row');
  assertApart(rows.map((r) => r.title), 'a row\'s tooltip');
  // Ten at a time in a question or a message: ten, then the next ten...
  const parts = LOOKALIKES.flatMap((n, i) => (i % 10 ? [] : [LOOKALIKES.slice(i, i + 10)]));
  for (const part of parts) {
    panel._selected = new Set(part.map((n) => LOOKALIKES.indexOf(n)));
    asked.length = 0;
    alerts.length = 0;
    await panel._deleteSelected();
    assertApart(asked[0].split('\n').slice(2), 'the question', part);
    assertApart(alerts[0].split('\n').slice(2).map((l) => l.replace(/: busy$/, '')), 'what stayed', part);
  }
  // An Empty Trash that left items: the panel's note and the toast.
  const outcome = { removed: 1, notRemoved: listed.map((it) => it.path), more: 0 };
  await panel.showEmptied(outcome);
  assertApart(w.document.getElementById('trash-note').textContent.split('\n').slice(1), 'the note of what stayed');
  const byTrashPath = { ...outcome, notRemoved: LOOKALIKES.map((n) => '/t/files/' + n) };
  assertApart(emptiedPartlyText(byTrashPath).split('\n').slice(1), 'the toast of what stayed');

  const { makeMoveToTrash } = await import('../../frontend/js/ui/move-to-trash.js');
  const undo = page({ list_trash: listed, restore_trash: { success: false, error: 'denied' } });
  const offers = [];
  undo.w.showToast = (text, kind, action) => (action ? offers.push(action) : undo.toasts.push(text));
  await makeMoveToTrash({ win: undo.w, deletePath: async () => ({ success: true }) }).offerUndo(listed.map((it) => it.original_path));
  await offers[0].onClick();
  assertApart(undo.toasts[0].split('\n').slice(1).map((l) => l.replace(/: denied$/, '')), 'Undo\'s failures');
});

// An empty Trash (or one that could not be listed) leaves the actions
// nothing to act on: they are disabled, Close is not; a listing with items
// enables them again.
test('an empty Trash disables the actions that need an item, never Close', async () => {
  let listed = [];
  const { w } = page({ list_trash: () => listed });
  const panel = new TrashRecovery(window);
  const state = () => ['trash-select-all', 'trash-restore-all', 'trash-restore-selected', 'trash-delete-selected', 'trash-close']
    .map((id) => (w.document.getElementById(id).disabled ? 0 : 1)).join('');
  const cases = [[[], '00001'], [items(2), '11111'], [null, '00001'], [items(1), '11111']];
  for (const [list, want] of cases) {
    listed = list;
    await panel.open();
    assert.equal(state(), want, JSON.stringify(list && list.length));
  }
});

test('an open recovery panel reloads after Empty Trash', async () => {
  let listed = items(2);
  const p = treePage([], { list_trash: () => listed, empty_trash: () => { listed = []; return { success: true }; }, get_trash_path: '/t/files' });
  const panel = getTrashRecovery(window);
  await panel.open();
  assert.equal(p.w.document.querySelectorAll('.trash-item').length, 2);
  p.click('trash');
  for (let i = 0; i < 10 && p.w.document.querySelectorAll('.trash-item').length; i++) await flush();
  assert.equal(p.w.document.querySelectorAll('.trash-item').length, 0);
  assert.equal(p.w.document.querySelector('.trash-empty').textContent, '🗑️ The Trash is empty.');
});

// Empty Trash that removed only part: the reply says how many went and
// names each that stayed. The Trash panel opens on what is left and says
// both; the toast says it in the page's language with the paths left as
// the reply names them.
test('Empty Trash that removed part opens the Trash panel on what is left and says how many went', async () => {
  const files = '/home/u/.local/share/Trash/files/';
  const stuck = [
    { name: 'locked1', path: files + 'locked1', original_path: '/home/u/work/locked1', deleted_at: '2024-01-01 00:00:00', is_dir: true, size: 2 },
    { name: 'locked2', path: files + 'locked2', original_path: '', deleted_at: '2024-01-01 00:00:00', is_dir: true, size: 2 },
  ];
  const error = 'Failed to empty the Recycle Bin (0x80070005).\nRemoved: 3\nNot removed: ' + files + 'locked1\nNot removed: ' + files + 'locked2';
  let listed = [...items(3), ...stuck];
  const p = treePage([], {
    list_trash: () => listed,
    empty_trash: () => { listed = stuck; return { success: false, error }; },
    get_trash_path: files,
  });
  const panel = getTrashRecovery(window);
  assert.equal(panel.isOpen(), false);
  p.click('trash');
  const note = () => p.w.document.getElementById('trash-note');
  for (let i = 0; i < 20 && !(note() && note().textContent); i++) await flush();
  assert.equal(panel.isOpen(), true, 'the panel opens by itself');
  assert.deepEqual([...p.w.document.querySelectorAll('.trash-item .trash-name')].map((n) => n.textContent), ['locked1', 'locked2']);
  assert.equal(note().textContent, 'Empty Trash removed 3 item(s); 2 could not be removed:\n/home/u/work/locked1\nlocked2');
  assert.deepEqual(p.toasts, [['Empty Trash removed 3 item(s); 2 could not be removed:\n' + files + 'locked1\n' + files + 'locked2', 'error']]);
  // A later listing is of the Trash as it is then: the note goes.
  await panel.open();
  assert.equal(note().textContent, '');
  panel._close();
});

// The Undo is offered while what it would put back is in the Trash: when
// the Trash changes under it (Empty Trash, Trash Recovery), an offer whose
// items are all gone is taken away; one whose items are there stays.
test('an Undo offer goes once the Trash no longer holds its items', async () => {
  const cases = [
    // [the listing after the change, offer still shown]
    [[{ path: '/t/a', original_path: '/home/u/a', deleted_at: '1' }], true],
    [[{ path: '/t/other', original_path: '/home/u/other', deleted_at: '1' }], false],
    [[], false],
  ];
  for (const [after, kept] of cases) {
    let listed = [{ path: '/t/a', original_path: '/home/u/a', deleted_at: '1' }];
    const p = page({ list_trash: () => listed });
    const offers = [];
    p.w.showToast = (text, kind, action) => {
      const offer = { text, action, open: true };
      offers.push(offer);
      return { dismiss: () => { offer.open = false; }, shown: () => offer.open };
    };
    await makeMoveToTrash({ win: p.w, deletePath: async () => ({ success: true }) }).offerUndo(['/home/u/a']);
    assert.equal(offers.length, 1);
    listed = after;
    trashChanged(p.w);
    for (let i = 0; i < 5; i++) await flush();
    assert.equal(offers[0].open, kept, JSON.stringify(after));
  }
});

test('the Undo offer takes, per moved path, only its newest item of exactly that path', () => {
  const list = [
    { path: '/t/a.1', original_path: '/home/u/a', deleted_at: '2024-01-01 10:00:00' },
    { path: '/t/a.2', original_path: '/home/u/a', deleted_at: '2024-05-01 10:00:00' },
    { path: '/t/a.3', original_path: '/home/u/a', deleted_at: '2024-05-01 10:00:00' },
    { path: '/t/A', original_path: '/home/u/A', deleted_at: '2025-01-01 00:00:00' },
    { path: '/t/b', original_path: '/home/u/b', deleted_at: '' },
  ];
  assert.deepEqual(undoCandidates(list, ['/home/u/a', '/home/u/b', '/home/u/c']).map((i) => i.path), ['/t/a.3', '/t/b']);
  assert.deepEqual(undoCandidates(null, ['/home/u/a']), []);
});

// The Undo after a move puts the item back; when its place was taken
// meanwhile it comes back under another name, and the toast says where, as
// Trash Recovery's own restore does. A restore that fails is said too.
test('Undo says where an item whose place was taken came back, and what failed', async () => {
  const { makeMoveToTrash } = await import('../../frontend/js/ui/move-to-trash.js');
  const item = (name) => ({ name, path: '/t/files/' + name, original_path: '/home/u/' + name, deleted_at: '2024-01-01 00:00:00', is_dir: false, size: 1 });
  const cases = [
    // [restore replies by item name, the toast after Undo]
    [{ 'notes.txt': { restored_to: '/home/u/notes.txt' } }, ['Restored 1 item(s)', 'success']],
    [{ 'notes.txt': { restored_to: '/home/u/notes_1797382051.txt' } },
      ['Restored 1 item(s)\nnotes.txt was restored as /home/u/notes_1797382051.txt', 'success']],
    [{ 'notes.txt': { restored_to: '/home/u/notes_1797382051.txt' }, 'b.txt': { success: false, error: 'Access is denied' } },
      ['1/2 restored, 1 failed\nnotes.txt was restored as /home/u/notes_1797382051.txt\nb.txt: Access is denied', 'warning']],
    // What stood in the item's place could not be removed and was kept beside it.
    [{ 'notes.txt': { restored_to: '/home/u/notes.txt', kept_at: '/home/u/notes.txt.old-1797382051' } },
      ['Restored 1 item(s)\nnotes.txt was restored to /home/u/notes.txt; what stood there was kept as /home/u/notes.txt.old-1797382051', 'success']],
    [{ 'notes.txt': { restored_to: '/home/u/notes.txt', kept_at: null }, 'b.txt': { restored_to: '/home/u/b.txt' } },
      ['Restored 2 item(s)', 'success']],
  ];
  for (const [replies, want] of cases) {
    const names = Object.keys(replies);
    const { w, toasts } = page({
      list_trash: names.map(item),
      restore_trash: ({ trashPath }) => replies[trashPath.slice('/t/files/'.length)],
    });
    const offers = [];
    w.showToast = (text, kind, action) => (action ? offers.push(action) : toasts.push([text, kind]));
    const trash = makeMoveToTrash({ win: w, deletePath: async () => ({ success: true }) });
    await trash.offerUndo(names.map((n) => '/home/u/' + n));
    assert.equal(offers.length, 1, 'one Undo offer');
    await offers[0].onClick();
    assert.deepEqual(toasts, [want], names.join(' '));
  }
});

// A pattern with wildcards matches the whole name; a plain text, as the
// field's "partial name" says, matches anywhere in it.
test('Find Files patterns match in any case, plain texts anywhere in the name; filters take sizes and ages', () => {
  const re = (p) => patternRegex(p);
  const cases = [['report', 'report', true], ['report', 'my report.txt', true], ['photo', 'photo.JPG', true],
    ['PHOTO', 'holiday-photo.jpg', true], ['photo', 'phot.jpg', false], ['a.c', 'xa.cx', true], ['a.c', 'abc', false],
    ['*.JPG', 'a.jpg', true], ['*.jpg', 'a.jpg.txt', false], ['a?c', 'abc', true], ['a?c', 'xabc', false],
    ['(x)+', '(x)+', true], ['(x)+', 'xx', false]];
  for (const [p, name, want] of cases) assert.equal(re(p).test(name), want, p + ' ' + name);
  const c = criteriaFrom({ name: '', ext: '.JPG ', min: '1', max: '-3', days: '2.7' });
  assert.deepEqual(c, { name: '*', ext: 'JPG', min: 1048576, max: 0, days: 2 });
  const now = 1_000_000;
  const node = (extra) => ({ name: 'a.jpg', node_type: 1, size: 2 * 1048576, mtime: now - 100, ...extra });
  assert.equal(fileMatches(node(), c, re('*'), now), true);
  assert.equal(fileMatches(node({ size: 10 }), c, re('*'), now), false);
  assert.equal(fileMatches(node({ mtime: 0 }), c, re('*'), now), false);
  assert.equal(fileMatches(node({ mtime: now - 3 * 86400 }), c, re('*'), now), false);
  assert.equal(fileMatches(node({ node_type: 0 }), c, re('*'), now), false);
});

function treePage(nodes, extraReplies = {}) {
  const p = page(extraReplies, '<!doctype html><html><body><div class="status-bar"></div>'
    + '<input id="scan-path" value="/scan/root"><button id="btn-scan"></button>'
    + '<button id="btn-tools"></button><div id="tools-menu">'
    + '<div class="tools-item" tabindex="0" data-action="find-files">F</div><div class="tools-item" data-action="empty-folders">E</div>'
    + '<div class="tools-item" data-action="smart-tools">S</div><div class="tools-item" data-action="trash">T</div>'
    + '<div class="tools-item" data-action="scan-trash">ST</div><div class="tools-item" data-action="duplicates">D</div>'
    + '</div></body></html>');
  const views = { loader: { allNodes: nodes }, treeView: { pathOf: (i) => '/tree/' + nodes[i].name, select: () => {}, reveal: () => {} } };
  p.w.app = p.w.app || {};
  p.scanned = 0;
  p.w.document.getElementById('btn-scan').addEventListener('click', () => { p.scanned++; });
  initTools(p.w, { scanPath: p.w.document.getElementById('scan-path'), btnScan: p.w.document.getElementById('btn-scan'), app: p.w.app, views });
  p.views = views;
  p.click = (action) => p.w.document.querySelector(`[data-action="${action}"]`).click();
  return p;
}

test('Find Files over 120,000 nodes reports 42% and 83% before its results', async () => {
  const nodes = [{ name: 'root', parent: NO_PARENT, node_type: 0 }];
  for (let i = 1; i < 120000; i++) nodes.push({ name: i % 1000 ? 'x' + i : 'hit' + i + '.log', parent: 0, node_type: 1, size: i });
  const p = treePage(nodes);
  const seen = [];
  const bar = p.w.document.querySelector('.status-bar');
  new p.w.MutationObserver(() => seen.push(bar.textContent)).observe(bar, { childList: true, characterData: true, subtree: true });
  p.click('find-files');
  await flush();
  p.w.document.getElementById('ff-name').value = 'hit*';
  p.w.document.getElementById('ff-ok').click();
  for (let i = 0; i < 20 && !p.w.document.querySelector('.find-file-item'); i++) await new Promise((r) => setTimeout(r, 5));
  assert.deepEqual(seen.filter(Boolean), ['Searching... 42%', 'Searching... 83%']);
  const rows = [...p.w.document.querySelectorAll('.find-file-item')];
  assert.equal(rows.length, 119);
  assert.equal(rows[0].title, '/tree/hit119000.log');
});

// A folder's dir_count counts the folder itself: 1 means no subfolder.
test('Empty Folders finds the seven empty folders of a scanned tree', async () => {
  const dir = (name, parent, dirs, files, size) => ({ name, parent, node_type: 0, dir_count: dirs, file_count: files, size });
  const file = (name, parent, size) => ({ name, parent, node_type: 1, size });
  const nodes = [
    dir('root', NO_PARENT, 11, 3, 10),
    ...['e1', 'e2', 'e3', 'e4', 'e5'].map((n) => dir(n, 0, 1, 0, 0)),
    dir('outer', 0, 3, 0, 0), dir('inner', 6, 1, 0, 0), dir('inner2', 6, 1, 0, 0),  // outer holds folders: not listed
    dir('full', 0, 1, 1, 10), file('a.txt', 9, 10),
    dir('zeros', 0, 1, 1, 0), file('empty.log', 11, 0),  // listed with the option only
  ];
  for (const [zero, want] of [[false, ['e1', 'e2', 'e3', 'e4', 'e5', 'inner', 'inner2']], [true, ['e1', 'e2', 'e3', 'e4', 'e5', 'inner', 'inner2', 'zeros']]]) {
    const p = treePage(nodes);
    p.click('empty-folders');
    await flush();
    if (zero) p.w.document.getElementById('ef-zero').checked = true;
    p.w.document.getElementById('ef-ok').click();
    await flush();
    const rows = [...p.w.document.querySelectorAll('.ef-cb')].map((b) => b.dataset.path.replace('/tree/', ''));
    assert.deepEqual(rows, want, `option ${zero}`);
    p.w.document.querySelector('.vt-overlay').remove();
  }
});

test('620 empty folders show 500 rows and "+120 more"; one question, only ones counted empty are moved', async () => {
  const nodes = [{ name: 'root', parent: NO_PARENT, node_type: 0, dir_count: 621 }];
  for (let i = 0; i < 620; i++) nodes.push({ name: 'd' + i, parent: 0, node_type: 0, dir_count: 1, file_count: 0, size: 0 });
  const moved = [];
  const p = treePage(nodes, {
    get_dir_stats: ({ path }) => (path === '/tree/d1' ? { path, files: 1, dirs: 0 } : path === '/tree/d2' ? { path } : { path, files: 0, dirs: 0 }),
    delete_path: ({ path }) => { moved.push(path); return { success: true }; },
  });
  const asked = [];
  let answer = false;
  p.w.confirmDialog = async (text) => { asked.push(text); return answer; };
  p.w.app.deletePath = async () => { throw new Error('asks once per folder'); };
  p.click('empty-folders');
  await flush();
  p.w.document.getElementById('ef-ok').click();
  await flush();
  assert.equal(p.w.document.querySelectorAll('.empty-folder-item').length, 500);
  assert.equal(p.w.document.querySelector('.vt-more').textContent, '+120 more');
  const boxes = [...p.w.document.querySelectorAll('.ef-cb')];
  boxes.slice(4).forEach((b) => { b.checked = false; });
  const del = p.w.document.querySelector('.ef-delete-btn');
  del.click();
  for (let i = 0; i < 5; i++) await flush();
  assert.equal(asked.length, 1);
  assert.deepEqual([moved, p.toasts, del.disabled], [[], [], false], 'declined: nothing moved, nothing reported');
  answer = true;
  del.click();
  for (let i = 0; i < 20 && !p.toasts.length; i++) await flush();
  assert.equal(asked.length, 2);
  assert.deepEqual(moved, ['/tree/d0', '/tree/d3']);
  assert.deepEqual(p.toasts, [['2 moved to trash, 1 failed, 1 skipped (no longer empty)', 'warning']]);
  assert.equal(p.scanned, 1);
  assert.equal(confirmedEmpty({ files: 0 }), false);
});

test('an entry that opens a panel calls the operation of that panel on the app', async () => {
  const p = treePage([]);
  const opened = [];
  for (const name of ['openSmartTools', 'openDuplicates']) p.w.app[name] = () => { opened.push(name); };
  p.click('smart-tools');
  p.click('duplicates');
  assert.deepEqual(opened, ['openSmartTools', 'openDuplicates']);
  assert.deepEqual(p.toasts, []);
});

test('Empty Trash asks with the count line, empties and rescans a root inside the Trash', async () => {
  const p = treePage([], {
    list_trash: [{ size: 1024 }, { size: 2048 }],
    empty_trash: { success: true },
    get_trash_path: '/home/u/.local/share/Trash/files',
  });
  const asked = [];
  p.w.confirmDialog = async (text, options) => { asked.push([text, options]); return true; };
  p.w.document.getElementById('scan-path').value = '/home/u/.local/share/Trash/files/old';
  p.click('trash');
  for (let i = 0; i < 10 && !p.scanned; i++) await flush();
  // Emptying cannot be undone: the question starts on Cancel.
  assert.deepEqual(asked, [['Empty Trash?\n\n2 items · 3.00 KB', { irreversible: true }]]);
  assert.equal(p.w.document.querySelector('.status-bar').textContent, 'Trash emptied');
  assert.equal(p.scanned, 1);
});

// The count line of the question is translated, its number written and
// its plural chosen the page's way.
test('Empty Trash\'s count line is written in the page\'s language', async () => {
  const ar = (n) => new Intl.NumberFormat('ar').format(n);
  const cases = [
    ['en', 1200, '1,200 items · 1.17 MB'], ['en', 1, '1 item · 1.00 KB'],
    ['de', 1200, '1.200 Elemente · 1,17 MB'], ['de', 1, '1 Element · 1,00 KB'],
    ['ar', 3, `العناصر: ${ar(3)} · ${ar(3)}${new Intl.NumberFormat('ar').formatToParts(1.5).find((x) => x.type === 'decimal').value}${ar(0)}${ar(0)} KB`],
  ];
  for (const [lang, count, line] of cases) {
    const p = treePage([], { list_trash: Array.from({ length: count }, () => ({ size: 1024 })) });
    p.w.t = (k) => TEXTS[lang][k] ?? k;
    p.w.__ = p.w.t;
    setPageLanguage(() => lang);
    const asked = [];
    p.w.confirmDialog = async (text) => { asked.push(text); return false; };
    p.click('trash');
    for (let i = 0; i < 10 && !asked.length; i++) await flush();
    assert.deepEqual(asked, [TEXTS[lang]['confirm.empty_trash'] + '\n\n' + line], `${lang} ${count}`);
  }
});

// A partial Empty Trash in German: the toast's first line is German, and
// the paths left stay as the back end named them.
test('a partial Empty Trash says so in the page\'s language and keeps the paths', async () => {
  const files = '/home/u/.local/share/Trash/files/';
  const error = 'Failed to empty the Recycle Bin (0x80004005).\nRemoved: 1201\nNot removed: ' + files + 'a\nNot removed: ' + files + 'b\nand 1012 more';
  const p = treePage([], { list_trash: [], empty_trash: { success: false, error }, get_trash_path: files });
  p.w.t = (k) => TEXTS.de[k] ?? k;
  p.w.__ = p.w.t;
  setPageLanguage(() => 'de');
  p.click('trash');
  for (let i = 0; i < 20 && !p.toasts.length; i++) await flush();
  assert.deepEqual(p.toasts[0], [
    'Papierkorb leeren hat 1.201 Element(e) entfernt; 1.014 konnte(n) nicht entfernt werden:\n' + files + 'a\n' + files + 'b\n+ 1.012', 'error']);
  // The Trash panel's note counts the same way.
  const note = () => p.w.document.getElementById('trash-note');
  for (let i = 0; i < 20 && !(note() && note().textContent); i++) await flush();
  assert.equal(note().textContent.split('\n').pop(), '+ 1.012');
  getTrashRecovery(window)._close();
});

test('the Tools button opens on ArrowUp with the first entry focused; the focus trap wraps', () => {
  const p = treePage([]);
  const btn = p.w.document.getElementById('btn-tools');
  btn.dispatchEvent(new p.w.KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
  const menu = p.w.document.getElementById('tools-menu');
  assert.ok(menu.classList.contains('active'));
  assert.equal(p.w.document.activeElement, menu.querySelector('.tools-item'));
  const box = p.w.document.createElement('div');
  box.innerHTML = '<button id="a">a</button><button id="b">b</button>';
  p.w.document.body.appendChild(box);
  const release = trapFocus(box, p.w);
  assert.equal(p.w.document.activeElement.id, 'a');
  p.w.document.getElementById('b').focus();
  p.w.document.dispatchEvent(new p.w.KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
  assert.equal(p.w.document.activeElement.id, 'a');
  release();
});

test('opening the Tools menu by key focuses the first tool, never Exit', () => {
  const p = page({}, '<!doctype html><html><body><div class="status-bar"></div><input id="scan-path"><button id="btn-scan"></button>'
    + '<button id="btn-tools"></button><div id="tools-menu"><div class="tools-item" tabindex="0" data-action="exit">X</div>'
    + '<div class="tools-sep"></div><div class="tools-item" tabindex="0" data-action="open-current">O</div></div></body></html>');
  let exits = 0;
  globalThis.__fakeInvoke = (cmd) => { if (cmd === 'exit_app') exits++; return Promise.resolve({}); };
  initTools(p.w, { scanPath: p.w.document.getElementById('scan-path'), btnScan: p.w.document.getElementById('btn-scan') });
  const btn = p.w.document.getElementById('btn-tools');
  for (const key of ['Enter', 'ArrowDown', ' ']) {
    btn.dispatchEvent(new p.w.KeyboardEvent('keydown', { key, bubbles: true }));
    assert.equal(p.w.document.activeElement.dataset.action, 'open-current', key);
  }
  p.w.document.activeElement.dispatchEvent(new p.w.KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
  assert.equal(p.w.document.activeElement.dataset.action, 'exit', 'Exit stays reachable');
  assert.equal(exits, 0);
});

test('Scan Downloads scans the desktop\'s download folder', async () => {
  const p = page({ get_downloads_dir: '/home/u/Téléchargements' }, '<!doctype html><html><body><div class="status-bar"></div>'
    + '<input id="scan-path"><button id="btn-scan"></button><button id="btn-tools"></button>'
    + '<div id="tools-menu"><div class="tools-item" data-action="scan-downloads">D</div></div></body></html>');
  let scanned = null;
  p.w.document.getElementById('btn-scan').addEventListener('click', () => { scanned = p.w.document.getElementById('scan-path').value; });
  initTools(p.w, { scanPath: p.w.document.getElementById('scan-path'), btnScan: p.w.document.getElementById('btn-scan') });
  p.w.document.querySelector('[data-action="scan-downloads"]').click();
  for (let i = 0; i < 10 && scanned === null; i++) await flush();
  assert.equal(scanned, '/home/u/Téléchargements');
});

// Without a Downloads folder (the desktop names the home folder or the
// root) nothing is scanned and the user is told why.
test('Scan Downloads says why when there is no Downloads folder', async () => {
  const { NO_DOWNLOADS_FOLDER } = await import('../../frontend/js/tools/downloads/model.js');
  const p = page({ get_downloads_dir: { success: false, error: NO_DOWNLOADS_FOLDER } }, '<!doctype html><html><body><div class="status-bar"></div>'
    + '<input id="scan-path" value="/before"><button id="btn-scan"></button><button id="btn-tools"></button>'
    + '<div id="tools-menu"><div class="tools-item" data-action="scan-downloads">D</div></div></body></html>');
  let scans = 0;
  p.w.document.getElementById('btn-scan').addEventListener('click', () => { scans += 1; });
  initTools(p.w, { scanPath: p.w.document.getElementById('scan-path'), btnScan: p.w.document.getElementById('btn-scan') });
  p.w.document.querySelector('[data-action="scan-downloads"]').click();
  for (let i = 0; i < 10 && p.toasts.length === 0; i++) await flush();
  assert.deepEqual(p.toasts, [[TEXTS.en['dlc.no_downloads_folder'], 'error']]);
  assert.equal(scans, 0);
  assert.equal(p.w.document.getElementById('scan-path').value, '/before');
});

test('Trash Recovery, Find Files and Empty Folders speak German; results show their folder', async () => {
  const TOOL = pageTables();
  const nodes = [{ name: 'root', parent: NO_PARENT, node_type: 0, dir_count: 3 },
    { name: 'a', parent: 0, node_type: 0, dir_count: 1 }, { name: 'b', parent: 0, node_type: 0, dir_count: 1 },
    { name: 'clip-3.mp4', parent: 1, node_type: 1, size: 5 }, { name: 'clip-3.mp4', parent: 2, node_type: 1, size: 4 }];
  const p = treePage(nodes, { list_trash: [] });
  p.views.treeView.pathOf = (i) => (i === 3 ? '/tree/a/clip-3.mp4' : i === 4 ? '/tree/b/clip-3.mp4' : '/tree/' + nodes[i].name);
  p.w.t = (k) => TOOL.de[k] ?? k;
  p.w.__ = p.w.t;
  const panel = new TrashRecovery(window);
  await panel.open();
  const doc = p.w.document;
  assert.equal(doc.getElementById('trash-restore-all').textContent, '♻️ Alle wiederherstellen');
  assert.equal(doc.getElementById('trash-delete-selected').textContent, 'Endgültig löschen');
  assert.deepEqual([...doc.getElementById('trash-sort').options].map((o) => o.textContent),
    ['Sortierung: Name', 'Sortierung: Größe', 'Sortierung: Löschdatum']);
  assert.equal(doc.getElementById('trash-search').placeholder, '🔍 Nach Name filtern...');
  p.click('find-files');
  await flush();
  assert.equal(doc.querySelector('.vt-card:not(.trash-panel) h3').textContent, '🔎 Dateien suchen');
  doc.getElementById('ff-name').value = 'clip*';
  doc.getElementById('ff-ok').click();
  for (let i = 0; i < 20 && !doc.querySelector('.find-file-item'); i++) await flush();
  assert.equal(doc.querySelector('.vt-card:not(.trash-panel) h3').textContent, '🔎 Dateien suchen (2 Treffer)');
  assert.deepEqual([...doc.querySelectorAll('.find-file-item .ff-folder')].map((f) => f.textContent), ['/tree/a', '/tree/b']);
  doc.querySelector('.vt-overlay:not(.trash-overlay)').remove();
  p.click('empty-folders');
  await flush();
  assert.equal(doc.querySelector('.vt-card:not(.trash-panel) h3').textContent, '📂 Leere Ordner');
  assert.match(doc.querySelector('.vt-card:not(.trash-panel) label').textContent, /0-Byte-Dateien/);
  // The start button says what it does: it searches, it scans nothing.
  assert.equal(doc.getElementById('ef-ok').textContent, 'Leere Ordner suchen');
});

test('the APFS schedule stores 7 days for an empty or zero field', () => {
  assert.deepEqual(scheduleFrom(true, '', ''), { enabled: true, frequency: 'daily', retention_days: 7, last_run: null });
  assert.deepEqual(scheduleFrom(false, 'weekly', '500').retention_days, 500);
  assert.deepEqual(scheduleFrom(false, 'weekly', '0').retention_days, 7);
});

// The APFS panel in German: every text it shows comes from the tables, so
// no English phrase and no bare key is left on it.
test('the APFS panel speaks German with the German tables', async () => {
  const fs = await import('node:fs');
  const vm = await import('node:vm');
  const TOOL_TEXTS = pageTables();
  const { openApfsPanel } = await import('../../frontend/js/tools/trash/apfs-panel.js');
  const ctx = { window: {} };
  vm.runInNewContext(fs.readFileSync(new URL('../../frontend/i18n/de.js', import.meta.url), 'utf8'), ctx);
  const de = { ...ctx.window.I18N_DATA.de, ...TOOL_TEXTS.de };
  for (const volumes of [[], [{ name: 'x' }]]) {
    const { w } = page({ list_apfs_volumes: { volumes }, get_apfs_schedule: { enabled: false, frequency: 'daily', retention_days: 7 } });
    w.t = (k) => de[k] ?? k;
    w.__ = w.t;
    const layer = openApfsPanel(w);
    for (let i = 0; i < 5; i++) await flush();
    const shown = layer.textContent;
    for (const english of ['Loading APFS', 'No APFS volumes', 'volume(s)', 'Scheduler', 'Enable automatic', 'Daily', 'Weekly',
      'Retention', ' days', 'Save', 'copy-on-write', 'apfs.', 'settings.'])
      assert.ok(!shown.includes(english), `"${english}" in: ${shown}`);
    layer.remove();
  }
});

// Opening a result opens the folders down to it in the tree, not only
// selects a row the tree may not show.
test('opening a Find Files or Empty Folders result reveals its path in the tree', async () => {
  const nodes = [{ name: 'root', parent: NO_PARENT, node_type: 0, dir_count: 3 },
    { name: 'a', parent: 0, node_type: 0, dir_count: 1, file_count: 0, size: 0 },
    { name: 'b', parent: 0, node_type: 0, dir_count: 2, file_count: 1, size: 5 },
    { name: 'clip-3.mp4', parent: 2, node_type: 1, size: 5 }];
  const p = treePage(nodes);
  const paths = { 1: '/tree/a', 2: '/tree/b', 3: '/tree/b/clip-3.mp4' };
  const revealed = [];
  p.views.treeView = { pathOf: (i) => paths[i] ?? '/tree', select: () => {}, reveal: async (path) => { revealed.push(path); } };
  const doc = p.w.document;
  p.click('find-files');
  await flush();
  doc.getElementById('ff-name').value = 'clip*';
  doc.getElementById('ff-ok').click();
  for (let i = 0; i < 20 && !doc.querySelector('.find-file-item'); i++) await flush();
  doc.querySelector('.find-file-item').click();
  p.click('empty-folders');
  await flush();
  doc.getElementById('ef-ok').click();
  for (let i = 0; i < 20 && !doc.querySelector('.empty-folder-item'); i++) await flush();
  doc.querySelector('.empty-folder-item[title="/tree/a"] span').click();
  assert.deepEqual(revealed, ['/tree/b/clip-3.mp4', '/tree/a']);
  assert.equal(doc.querySelector('.find-file-item'), null, 'the results closed');
});

// Folders that hold only empty files: the question says what they hold, the
// move takes them with those files, and a run that moves nothing is no success.
test('Empty Folders with the 0-byte option moves folders holding only empty files, and says so', async () => {
  const dir = (name, files) => ({ name, parent: 0, node_type: 0, dir_count: 1, file_count: files, size: 0 });
  const nodes = [{ name: 'root', parent: NO_PARENT, node_type: 0, dir_count: 3, file_count: 2, size: 0 },
    dir('zero1', 1), dir('zero2', 1), { name: 'a', parent: 1, node_type: 1, size: 0 }, { name: 'b', parent: 2, node_type: 1, size: 0 }];
  const stats = (files, bytes, extra = {}) => ({ files, dirs: 0, total_bytes: bytes, errors: 0, truncated: false, ...extra });
  const cases = [
    // [label, reply for zero1, reply for zero2, moved, toast]
    ['both still hold only empty files', stats(1, 0), stats(1, 0), ['/tree/zero1', '/tree/zero2'], ['2 moved to trash', 'success']],
    ['one got bytes meanwhile', stats(1, 0), stats(1, 7), ['/tree/zero1'], ['1 moved to trash, 1 skipped (no longer empty)', 'success']],
    ['one could not be read whole', stats(1, 0), stats(1, 0, { errors: 1 }), ['/tree/zero1'], ['1 moved to trash, 1 skipped (no longer empty)', 'success']],
    ['neither is still empty', stats(2, 5), stats(1, 0, { dirs: 1 }), [], ['0 moved to trash, 2 skipped (no longer empty)', 'warning']],
  ];
  for (const [label, r1, r2, want, toast] of cases) {
    const moved = [];
    const p = treePage(nodes, {
      get_dir_stats: ({ path }) => ({ path, ...(path.endsWith('zero1') ? r1 : r2) }),
      delete_path: ({ path }) => { moved.push(path); return { success: true }; },
    });
    const asked = [];
    p.w.confirmDialog = async (text) => { asked.push(text); return true; };
    p.click('empty-folders');
    await flush();
    p.w.document.getElementById('ef-zero').checked = true;
    p.w.document.getElementById('ef-ok').click();
    await flush();
    p.w.document.querySelector('.ef-delete-btn').click();
    for (let i = 0; i < 20 && !p.toasts.length; i++) await flush();
    assert.equal(asked.length, 1, label);
    assert.doesNotMatch(asked[0], /no files/, label);
    assert.match(asked[0], /empty \(0-byte\) files/, label);
    assert.deepEqual(moved, want, label);
    assert.deepEqual(p.toasts, [toast], label);
  }
});

test('without the 0-byte option a folder that holds any file is skipped, and nothing moved is a warning', async () => {
  const nodes = [{ name: 'root', parent: NO_PARENT, node_type: 0, dir_count: 2 },
    { name: 'e', parent: 0, node_type: 0, dir_count: 1, file_count: 0, size: 0 }];
  const moved = [];
  const p = treePage(nodes, {
    get_dir_stats: ({ path }) => ({ path, files: 1, dirs: 0, total_bytes: 0, errors: 0, truncated: false }),
    delete_path: ({ path }) => { moved.push(path); return { success: true }; },
  });
  const asked = [];
  p.w.confirmDialog = async (text) => { asked.push(text); return true; };
  p.click('empty-folders');
  await flush();
  p.w.document.getElementById('ef-ok').click();
  await flush();
  p.w.document.querySelector('.ef-delete-btn').click();
  for (let i = 0; i < 20 && !p.toasts.length; i++) await flush();
  assert.match(asked[0], /contain no files or subfolders/);
  assert.deepEqual(moved, []);
  assert.deepEqual(p.toasts, [['0 moved to trash, 1 skipped (no longer empty)', 'warning']]);
});

// Before any scan the tree searches have nothing to search: they say so and
// offer the scan instead of answering "nothing found".
test('Find Files and Empty Folders before a scan ask for a scan first and offer it', async () => {
  for (const [action, loader] of [['find-files', { allNodes: [] }], ['empty-folders', { allNodes: [] }], ['find-files', undefined], ['empty-folders', undefined]]) {
    const p = treePage([]);
    p.views.loader = loader;
    const doc = p.w.document;
    p.click(action);
    await flush();
    assert.equal(doc.getElementById('ff-name'), null, action + ': no search dialog');
    assert.equal(doc.getElementById('ef-zero'), null, action + ': no options dialog');
    assert.deepEqual(p.toasts, [], action + ': no "nothing found"');
    const card = doc.querySelector('.vt-overlay .vt-card');
    assert.ok(card, action + ': a card says why');
    assert.match(card.textContent, /Scan a folder first/, action);
    const scan = doc.querySelector('.vt-overlay .tools-scan-first');
    assert.equal(scan.textContent, 'Scan');
    scan.click();
    assert.equal(p.scanned, 1, action + ': the scan started');
    assert.equal(doc.querySelector('.vt-overlay'), null, action + ': the card closed');
  }
});

// Two items of one name from different folders are told apart by the end of
// their original folder; the tooltip names the whole place, set apart from
// its label; a folder shows the size the listing gives it.
test('recovery rows show the end of the original folder, a readable tooltip and a folder\'s size', async () => {
  const listed = [
    { name: 'report.txt', path: '/t/files/report.txt', original_path: '/tmp/vantorel-long-prefix/one/report.txt', deleted_at: '2024-01-02 00:00:00', is_dir: false, size: 10 },
    { name: 'report.txt', path: '/t/files/report.2.txt', original_path: '/tmp/vantorel-long-prefix/two/report.txt', deleted_at: '2024-01-01 00:00:00', is_dir: false, size: 20 },
    { name: 'photos', path: '/t/files/photos', original_path: '/photos', deleted_at: '2024-01-03 00:00:00', is_dir: true, size: 4096 },
  ];
  const { w } = page({ list_trash: listed });
  w.t = (k) => (k === 'trash.original' ? 'Original location' : EN[k] ?? TEXTS.en[k] ?? k);
  w.__ = w.t;
  const panel = new TrashRecovery(window);
  await panel.open();
  const rows = [...w.document.querySelectorAll('.trash-item')].map((r) => ({
    tail: r.querySelector('.trash-from .mid-tail').textContent,
    from: r.querySelector('.trash-from').textContent,
    title: r.title,
    size: r.querySelector('.trash-size').textContent,
  }));
  assert.deepEqual(rows.map((r) => r.tail), ['/', '/one', '/two']);
  assert.deepEqual(rows.map((r) => r.from), ['/', '/tmp/vantorel-long-prefix/one', '/tmp/vantorel-long-prefix/two']);
  assert.deepEqual(rows.map((r) => r.title), ['Original location: /photos', 'Original location: /tmp/vantorel-long-prefix/one/report.txt',
    'Original location: /tmp/vantorel-long-prefix/two/report.txt']);
  assert.deepEqual(rows.map((r) => r.size), ['4.00 KB', '10 B', '20 B']);
});

// The panel is a dialog over the window, not a strip that squeezes the main
// view, and its buttons sit above its list, clear of the toasts at the foot.
test('the recovery panel opens over the window with its buttons above its list', async () => {
  const { w } = page({ list_trash: items(3) });
  const panel = new TrashRecovery(window);
  await panel.open();
  const doc = w.document;
  const card = doc.getElementById('trash-panel');
  const layer = card.closest('.vt-overlay');
  assert.ok(layer, 'an overlay holds the panel');
  assert.notEqual(layer.style.display, 'none');
  const order = [...card.children].map((c) => c.id || c.className);
  assert.ok(order.indexOf('trash-buttons') < order.indexOf('trash-list'), order.join(' '));
  doc.getElementById('trash-close').click();
  assert.equal(layer.style.display, 'none');
  await panel.open();
  layer.dispatchEvent(new w.MouseEvent('click', { bubbles: true }));
  assert.equal(layer.style.display, 'none', 'a click beside the card closes it');
});

// A restore whose place was taken lands beside it under another name; the
// toast says where each such item went.
test('the restore toast names where each item whose place was taken went', async () => {
  const listed = [
    { name: 'taken.txt', path: '/t/files/taken.txt', original_path: '/home/u/taken.txt', is_dir: false, size: 1 },
    { name: 'free.txt', path: '/t/files/free.txt', original_path: '/home/u/free.txt', is_dir: false, size: 1 },
    { name: 'lost.txt', path: '/t/files/lost.txt', original_path: '', is_dir: false, size: 1 },
  ];
  const dest = { '/t/files/taken.txt': '/home/u/taken_1797290076.txt', '/t/files/free.txt': '/home/u/free.txt', '/t/files/lost.txt': '/home/u/lost.txt' };
  const { w, toasts } = page({ list_trash: listed, restore_trash: ({ trashPath }) => ({ restored_to: dest[trashPath] }) });
  w.t = (k) => (k === 'trash.restored_as' ? '{name} → {path}' : EN[k] ?? TEXTS.en[k] ?? k);
  w.__ = w.t;
  const panel = new TrashRecovery(window);
  await panel.open();
  await panel._restoreAll();
  assert.deepEqual(toasts, [['3/3 restored\ntaken.txt → /home/u/taken_1797290076.txt\nlost.txt → /home/u/lost.txt', 'success']]);
});

// "kept_at": where the old entry of an overwritten place was kept. Names
// show as the user reads them; the exact strings are never changed.
test('the restore toast says where what stood in an item\'s place was kept', async () => {
  const item = (name, original) => ({ name, path: '/t/files/' + name, original_path: original ?? '/home/u/' + name, is_dir: false, size: 1 });
  const cases = [
    // [listed item, restore reply, the toast's line for it]
    ['no kept_at', item('a.txt'), { restored_to: '/home/u/a.txt' }, null],
    ['kept_at absent but renamed', item('a.txt'), { restored_to: '/home/u/a_1797382051.txt' },
      'a.txt was restored as /home/u/a_1797382051.txt'],
    ['kept_at set', item('a.txt'), { restored_to: '/home/u/a.txt', kept_at: '/home/u/a.txt.old-1797382051' },
      'a.txt was restored to /home/u/a.txt; what stood there was kept as /home/u/a.txt.old-1797382051'],
    ['kept_at with a renamed restore', item('a.txt', ''), { restored_to: '/home/u/a.txt', kept_at: '/home/u/a.txt.old-1797382051' },
      'a.txt was restored to /home/u/a.txt; what stood there was kept as /home/u/a.txt.old-1797382051'],
    ['kept_at null', item('a.txt'), { restored_to: '/home/u/a.txt', kept_at: null }, null],
    ['blank-edged names', item('a.txt '), { restored_to: '/home/u/a.txt ', kept_at: '/home/u/ kept' },
      '"a.txt " was restored to /home/u/"a.txt "; what stood there was kept as /home/u/" kept"'],
    ['a name not in UTF-8', item('\uDCE9t\u00E9.txt'), { restored_to: '/home/u/\uDCE9t\u00E9.txt', kept_at: '/home/u/\uDCE9t\u00E9.txt.old-1' },
      '\u20390xE9\u203At\u00E9.txt was restored to /home/u/\u20390xE9\u203At\u00E9.txt; what stood there was kept as /home/u/\u20390xE9\u203At\u00E9.txt.old-1'],
  ];
  for (const [what, listed, reply, line] of cases) {
    const { toasts, calls } = page({ list_trash: [listed], restore_trash: () => reply });
    const panel = new TrashRecovery(window);
    await panel.open();
    await panel._restoreAll();
    assert.deepEqual(toasts, [[['1/1 restored', ...(line ? [line] : [])].join('\n'), 'success']], what);
    assert.deepEqual(calls.filter((c) => c.cmd === 'restore_trash').map((c) => c.args.trashPath), [listed.path], what + ': the exact path is sent');
  }
});

test('recovery rows write sizes with the page\'s formatter, not a text the listing carries', async () => {
  const { fmtSize } = await import('../../frontend/js/lib/format.js');
  const { w } = page({ list_trash: items(1, () => ({ size: 202675650, size_human: '193.29 MB (from the back end)' })) });
  const panel = new TrashRecovery(window);
  await panel.open();
  assert.equal(w.document.querySelector('.trash-size').textContent, fmtSize(202675650));
});

// Each of these opens with the focus inside, keeps Tab inside, closes on
// Escape and gives the focus back to what opened it.
test('the Tools panels and dialogs by keyboard: focus in, Tab kept, Escape closes, focus back', async () => {
  const { findFilesDialog, emptyFoldersOptions, showFindResults, showEmptyFolders } = await import('../../frontend/js/app/tools-dialogs.js');
  const { openApfsPanel } = await import('../../frontend/js/tools/trash/apfs-panel.js');
  const noop = () => {};
  const cases = [
    ['Trash Recovery', async () => { const p = new TrashRecovery(window); p.open(); return p.layer; }],
    ['APFS', async () => openApfsPanel(window)],
    ['Find Files', async () => { findFilesDialog(window); return document.querySelector('.vt-overlay'); }],
    ['Empty Folders options', async () => { emptyFoldersOptions(window); return document.querySelector('.vt-overlay'); }],
    ['Find Files results', async () => showFindResults(window, [{ name: 'a', path: '/a', size: 1, index: 0 }],
      { t: (k) => k, onPick: noop, onOpen: noop })],
    ['Empty Folders list', async () => showEmptyFolders(window, [{ name: 'e', rel: 'e', path: '/e', index: 0 }],
      { t: (k) => k, onPick: noop, onDelete: noop })],
  ];
  for (const [name, open] of cases) {
    const { w } = page({ list_trash: items(2), list_apfs_volumes: { volumes: [] }, get_apfs_schedule: { enabled: false } },
      '<!doctype html><html><body><div class="status-bar"></div><div id="toolbar"><button id="opener">Tools</button></div></body></html>');
    const opener = w.document.getElementById('opener');
    opener.focus();
    const box = await open();
    await flush();
    const shown = () => box.isConnected && box.style.display !== 'none';
    assert.ok(box.contains(w.document.activeElement), name + ' takes the focus');
    for (let i = 0; i < 12; i++) {
      w.document.activeElement.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true }));
      assert.ok(box.contains(w.document.activeElement), name + ': Tab ' + (i + 1) + ' stays inside');
    }
    w.document.activeElement.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    await flush();
    assert.ok(!shown(), name + ' closes on Escape');
    assert.equal(w.document.activeElement, opener, name + ' gives the focus back');
  }
});

// Counts in the recovery panel take their language's plural form and digit
// grouping: one hidden item reads "1 item", and a German page "1.034".
test('the recovery panel\'s counts follow the language', async () => {
  const forms = { en: 'one:{n} item|other:{n} items', de: 'one:{n} Element|other:{n} Elemente' };
  for (const [lang, n, hidden, more] of [
    ['en', 1, '1 item', null], ['en', 2, '2 items', null], ['de', 1, '1 Element', null], ['de', 1234, '1.234 Elemente', 'Show 1.034 more...'],
  ]) {
    const { w } = page({ list_trash: items(n) });
    setPageLanguage(() => lang);
    w.t = (k) => (k === 'trash.items' ? forms[lang] : EN[k] ?? TEXTS.en[k] ?? k);
    w.__ = w.t;
    const panel = new TrashRecovery(window);
    await panel.open();
    if (more) assert.equal(w.document.getElementById('trash-show-more').textContent, more, lang);
    const box = w.document.getElementById('trash-search');
    box.value = 'zzz';
    box.dispatchEvent(new w.Event('input'));
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(w.document.getElementById('trash-summary').textContent, hidden, `${lang} ${n}`);
    panel.close?.();
  }
});
