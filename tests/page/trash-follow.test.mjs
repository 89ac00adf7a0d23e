// Trash Recovery follows the Trash: a restore or a deletion made anywhere
// (a toast's Undo, another panel, another program) leaves no row behind,
// and an act on a row whose item has gone says so and lists the Trash anew.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';
import { deferred } from './host-support.mjs';
import { translateThroughWindow, servicesThroughWindow, pageTables } from './translator-support.mjs';

translateThroughWindow();
servicesThroughWindow();
const { TrashRecovery } = await import('../../frontend/js/tools/trash/trash-recovery.js');
const { makeMoveToTrash } = await import('../../frontend/js/ui/move-to-trash.js');
const { trashChanged } = await import('../../frontend/js/lib/trash-restore.js');
const EN = pageTables().en;

// A page whose Trash is `trash.items` (the test changes it behind the
// panel's back, as another program would); restore and delete_permanent
// act on it as the back end does, and fail on an item no longer there.
function page(listed) {
  const w = installDom('<!doctype html><html><body><div class="status-bar"></div></body></html>');
  w.t = (k) => EN[k] ?? k;
  w.__ = w.t;
  globalThis.window = w;
  const trash = { items: listed.map((it) => ({ ...it })) };
  const calls = [];
  const take = (path) => {
    const at = trash.items.findIndex((it) => it.path === path);
    if (at < 0) return null;
    return trash.items.splice(at, 1)[0];
  };
  const gone = (path) => ({ success: false, error: 'Cannot inspect ' + path + ': No such file or directory (os error 2)' });
  const replies = {
    list_trash: () => trash.items.map((it) => ({ ...it })),
    restore_trash: ({ trashPath }) => { const it = take(trashPath); return it ? { restored_to: it.original_path } : gone(trashPath); },
    delete_permanent: ({ path }) => (take(path) ? { success: true } : gone(path)),
  };
  globalThis.__fakeInvoke = (cmd, args) => {
    calls.push({ cmd, args });
    const r = trash.hold && trash.hold[cmd] ? trash.hold[cmd](args) : replies[cmd] && replies[cmd](args);
    return r === undefined ? Promise.reject(new Error('unexpected command ' + cmd)) : Promise.resolve(r);
  };
  const toasts = [];
  const alerts = [];
  const offers = [];
  w.showToast = (text, kind, action) => {
    if (action) {
      const offer = { text, action, open: true };
      offers.push(offer);
      return { dismiss: () => { offer.open = false; }, shown: () => offer.open };
    }
    toasts.push([text, kind]);
    return { dismiss() {}, shown: () => true };
  };
  w.confirmDialog = async () => true;
  w.alertDialog = async (text) => { alerts.push(text); };
  w.app = {};
  const names = () => [...w.document.querySelectorAll('.trash-item .trash-name')].map((n) => n.textContent);
  const summary = () => w.document.getElementById('trash-summary').textContent;
  return { w, trash, calls, toasts, alerts, offers, names, summary };
}

const item = (name, at = '2024-01-01 00:00:00') => ({
  name, path: '/t/files/' + name, original_path: '/home/u/' + name, deleted_at: at, is_dir: false, size: 1,
});
const flush = () => new Promise((r) => setTimeout(r, 0));
// Waits, as a user would look, until `seen()` holds; fails saying what was seen.
async function until(what, seen) {
  for (let i = 0; i < 200; i++) {
    if (seen()) return;
    await flush();
  }
  assert.fail('never saw ' + what);
}

test('a toast\'s Undo with the panel open takes the restored item\'s row away', async () => {
  const p = page([item('one.txt'), item('two.txt'), item('three.txt')]);
  const panel = new TrashRecovery(p.w);
  await panel.open();
  assert.deepEqual(p.names(), ['one.txt', 'three.txt', 'two.txt']);
  // The Undo offered when two.txt was moved to the Trash, clicked while the panel is open.
  await makeMoveToTrash({ win: p.w, deletePath: async () => ({ success: true }) }).offerUndo(['/home/u/two.txt']);
  assert.equal(p.offers.length, 1);
  await p.offers[0].action.onClick();
  await until('the row of two.txt gone', () => !p.names().includes('two.txt'));
  assert.deepEqual(p.names(), ['one.txt', 'three.txt']);
  assert.equal(p.summary(), '2 shown · 2 B');
  assert.deepEqual(p.toasts, [['Restored 1 item(s)', 'success']]);
});

// A move to the Trash from the tree (one item, or a batch with one offer):
// the open panel shows what went there.
test('a move to the Trash shows in the open panel', async () => {
  for (const batch of [false, true]) {
    const p = page([item('a.txt')]);
    const panel = new TrashRecovery(p.w);
    await panel.open();
    const deletePath = async (path) => {
      p.trash.items.push(item(path.slice('/home/u/'.length), '2024-02-02 00:00:00'));
      return { success: true };
    };
    const trash = makeMoveToTrash({ win: p.w, deletePath });
    if (batch) {
      for (const name of ['b.txt', 'c.txt']) await trash.move('/home/u/' + name, { undo: false });
      trash.offerUndo(['/home/u/b.txt', '/home/u/c.txt']);
    } else {
      await trash.move('/home/u/b.txt');
    }
    const want = batch ? 'a.txt,b.txt,c.txt' : 'a.txt,b.txt';
    await until(want, () => p.names().join() === want);
  }
});

// Whatever changed the Trash: another panel of the page (it says so with
// the page's Trash event), or another program (seen when the window is
// back in front or shown again). A closed panel asks nothing.
test('the open panel lists the Trash again on the page\'s Trash event, on focus and when shown again', async () => {
  const cases = [
    ['the Trash event', (w) => trashChanged(w)],
    ['the window focused', (w) => w.dispatchEvent(new w.Event('focus'))],
    ['the page shown again', (w) => w.document.dispatchEvent(new w.Event('visibilitychange'))],
  ];
  for (const [what, happen] of cases) {
    const p = page([item('a.txt'), item('b.txt')]);
    const panel = new TrashRecovery(p.w);
    await panel.open();
    p.trash.items.shift();
    happen(p.w);
    await until(what + ': a.txt gone', () => p.names().join() === 'b.txt');
    panel._close();
    const before = p.calls.length;
    p.trash.items.push(item('c.txt'));
    happen(p.w);
    for (let i = 0; i < 5; i++) await flush();
    assert.equal(p.calls.length, before, what + ': a closed panel asks nothing');
    await panel.open();
    assert.deepEqual(p.names(), ['b.txt', 'c.txt'], what);
  }
});

// Listing anew to follow a change keeps what the user ticked, by the item,
// for the items still there; the summary counts what is still selected.
test('following a change keeps the ticks of the items still in the Trash', async () => {
  const p = page([item('a.txt'), item('b.txt'), item('c.txt')]);
  const panel = new TrashRecovery(p.w);
  await panel.open();
  for (const row of p.w.document.querySelectorAll('.trash-item')) {
    if (row.querySelector('.trash-name').textContent !== 'b.txt') row.querySelector('.trash-name').click();
  }
  assert.equal(p.summary(), '3 shown · 2 B selected (2)');
  p.trash.items = [item('0.txt'), ...p.trash.items.filter((it) => it.name !== 'a.txt')];
  trashChanged(p.w);
  await until('a.txt gone', () => !p.names().includes('a.txt'));
  const ticked = [...p.w.document.querySelectorAll('.trash-item')].filter((r) => r.querySelector('input').checked)
    .map((r) => r.querySelector('.trash-name').textContent);
  assert.deepEqual(ticked, ['c.txt']);
  assert.equal(p.summary(), '3 shown · 1 B selected (1)');
});

// Rows left from before another program restored or removed their items:
// the act leaves them be, says plainly which were no longer in the Trash,
// and the list shows the Trash as it is.
test('Delete Permanently and Restore on rows whose items are gone say so and list the Trash anew', async () => {
  const gone = 'no longer in the Trash';
  assert.equal(EN['trash.gone'], gone);
  for (const act of ['delete', 'restore']) {
    const p = page([item('one.txt'), item('two.txt')]);
    const panel = new TrashRecovery(p.w);
    await panel.open();
    p.w.document.getElementById('trash-select-all').click();
    // Another program restores two.txt; nothing tells the page.
    p.trash.items = p.trash.items.filter((it) => it.name !== 'two.txt');
    if (act === 'delete') await panel._deleteSelected(); else await panel._restoreSelected();
    assert.deepEqual(p.names(), [], act + ': the list is the Trash as it is');
    const said = act === 'delete' ? p.alerts : p.toasts.map(([t]) => t);
    const head = act === 'delete' ? '1/2 deleted permanently, 1 failed' : '1/2 restored, 1 failed';
    const lines = said.join('\n').split('\n').filter(Boolean);
    assert.equal(lines[0], head, act);
    assert.ok(lines.includes((act === 'delete' ? '/home/u/two.txt' : 'two.txt') + ': ' + gone), act + ': ' + JSON.stringify(lines));
    assert.ok(!said.join('\n').includes('Cannot inspect'), act + ': no raw error');
    if (act === 'delete') {
      assert.deepEqual(p.calls.filter((c) => c.cmd === 'delete_permanent').map((c) => c.args.path), ['/t/files/one.txt'],
        'an item found gone before the act is not asked for');
    }
  }
});

// A row whose place in the Trash now holds another item (two.txt restored,
// then another two.txt moved there) is not that item: deleting it for good
// leaves the new one be.
test('Delete Permanently leaves be an item that took a gone row\'s place in the Trash', async () => {
  const p = page([item('two.txt', '2024-01-01 00:00:00')]);
  const panel = new TrashRecovery(p.w);
  await panel.open();
  p.w.document.getElementById('trash-select-all').click();
  p.trash.items = [item('two.txt', '2024-06-01 12:00:00')];
  await panel._deleteSelected();
  assert.deepEqual(p.calls.filter((c) => c.cmd === 'delete_permanent'), []);
  assert.deepEqual(p.trash.items.map((it) => it.deleted_at), ['2024-06-01 12:00:00']);
  assert.deepEqual(p.alerts, ['0/1 deleted permanently, 1 failed\n\n/home/u/two.txt: no longer in the Trash']);
});

// The panel acts on the items the question named, whatever listing comes
// in meanwhile (the Trash changed while the deletions ran).
test('a listing that arrives during Delete Permanently does not change which items are deleted', async () => {
  const p = page([item('a.txt'), item('b.txt'), item('c.txt')]);
  const panel = new TrashRecovery(p.w);
  await panel.open();
  p.w.document.querySelectorAll('.trash-item .trash-name')[1].click();  // b.txt
  p.w.document.querySelectorAll('.trash-item .trash-name')[2].click();  // c.txt
  const first = deferred();
  let held = false;
  p.trash.hold = {
    delete_permanent: ({ path }) => {
      if (held) return undefined;
      held = true;
      return first.promise.then(() => { p.trash.items = p.trash.items.filter((it) => it.path !== path); return { success: true }; });
    },
  };
  const running = panel._deleteSelected();
  await until('the first deletion asked', () => held);
  // Meanwhile another item comes to the front of the listing.
  p.trash.items.unshift(item('0.txt'));
  trashChanged(p.w);
  for (let i = 0; i < 5; i++) await flush();
  p.trash.hold = null;
  first.resolve();
  await running;
  assert.deepEqual(p.calls.filter((c) => c.cmd === 'delete_permanent').map((c) => c.args.path), ['/t/files/b.txt', '/t/files/c.txt']);
  assert.deepEqual(p.names(), ['0.txt', 'a.txt']);
});

// Two listings in flight: the one asked last is shown, whichever comes last.
test('the listing asked last is the one shown', async () => {
  const p = page([item('old.txt')]);
  const panel = new TrashRecovery(p.w);
  await panel.open();
  const slow = deferred();
  p.trash.hold = { list_trash: () => slow.promise };
  trashChanged(p.w);
  p.trash.hold = null;
  p.trash.items = [item('new.txt')];
  trashChanged(p.w);
  await until('new.txt shown', () => p.names().join() === 'new.txt');
  slow.resolve([item('old.txt')]);
  for (let i = 0; i < 5; i++) await flush();
  assert.deepEqual(p.names(), ['new.txt']);
});

// An opening starts with nothing ticked, also when the Trash changes while
// it lists: the ticks of the listing before it are not carried over.
test('a change while the panel opens keeps no tick from before the opening', async () => {
  const p = page([item('a.txt'), item('b.txt')]);
  const panel = new TrashRecovery(p.w);
  await panel.open();
  p.w.document.getElementById('trash-select-all').click();
  const slow = deferred();
  p.trash.hold = { list_trash: () => slow.promise };
  const opening = panel.open();
  p.trash.hold = null;
  trashChanged(p.w);
  await until('the rows listed anew', () => p.w.document.querySelectorAll('.trash-item').length === 2);
  slow.resolve([item('a.txt'), item('b.txt')]);
  await opening;
  const ticked = [...p.w.document.querySelectorAll('.trash-item input')].filter((b) => b.checked).length;
  assert.equal(ticked, 0);
  assert.equal(p.summary(), '2 shown · 2 B');
});

// The window comes back to the front with the Trash as it was: the rows
// are left as they are, so a focused box keeps the focus.
test('a listing anew that finds the Trash unchanged leaves the rows and the focus be', async () => {
  const p = page([item('a.txt'), item('b.txt')]);
  const panel = new TrashRecovery(p.w);
  await panel.open();
  const box = p.w.document.querySelector('.trash-item input');
  box.focus();
  const before = p.calls.length;
  p.w.dispatchEvent(new p.w.Event('focus'));
  await until('the Trash listed anew', () => p.calls.length > before);
  for (let i = 0; i < 5; i++) await flush();
  assert.equal(p.w.document.querySelector('.trash-item input'), box, 'the same row');
  assert.equal(p.w.document.activeElement, box);
});
