// Settings reads that overlap share one trip to the back end; a save makes
// the reads after it ask again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeHost, deferred } from './host-support.mjs';

// The store calls the shell's bridge object; here it forwards to the fake host.
globalThis.window = { __VANTOREL__: { invoke: (cmd, args) => globalThis.__fakeInvoke(cmd, args) } };
const { useWindow } = await import('../../frontend/js/host/host.js');
useWindow(globalThis.window);

const { loadSettings, saveSettings, makeSettingsApi, heldSettings, mergeSaveArgs } = await import('../../frontend/js/host/settings-store.js');

test('overlapping reads share one request, each with its own copy; a save makes the next read ask again', async () => {
  let stored = { theme: 'light', layout: { left_width: 300 } };
  const held = deferred();
  const calls = fakeHost({
    load_settings: () => held.promise.then(() => JSON.parse(JSON.stringify(stored))),
    save_settings: ({ settings }) => { stored = { ...stored, ...settings }; return { success: true }; },
  });
  const { getSetting } = makeSettingsApi();
  const reads = Promise.all([getSetting('theme', 'dark'), loadSettings(), getSetting('missing', 7)]);
  held.resolve();
  const [theme, all, missing] = await reads;
  assert.deepEqual([theme, missing], ['light', 7]);
  assert.equal(calls.filter((c) => c.cmd === 'load_settings').length, 1);
  all.layout.left_width = 1;  // a caller's change stays its own
  assert.equal((await loadSettings()).layout.left_width, 300);

  assert.equal(await saveSettings({ theme: 'dark' }), true);
  assert.equal(await getSetting('theme', 'x'), 'dark');
  assert.equal(calls.filter((c) => c.cmd === 'load_settings').length, 3);
});

test('a read that fails fails every reader sharing it, and the next read asks again', async () => {
  let fail = true;
  const calls = fakeHost({ load_settings: () => (fail ? Promise.reject(new Error('gone')) : { theme: 'light' }) });
  const results = await Promise.allSettled([loadSettings(), loadSettings()]);
  assert.deepEqual(results.map((r) => r.status), ['rejected', 'rejected']);
  fail = false;
  assert.deepEqual(await loadSettings(), { theme: 'light' });
  assert.equal(calls.length, 2);
});

// A scan's start takes its time-out from what the page holds instead of a
// trip: the held settings must never be older than what the back end stores
// for a key saved through the store.
test('the held settings follow every read and every save through the store, and are unknown while a save is on its way', async () => {
  let stored = { scan_timeout_secs: 120, theme: 'light' };
  let failSave = false;
  const saving = [];
  const late = [];
  fakeHost({
    load_settings: () => {
      const copy = JSON.parse(JSON.stringify(stored));
      if (!late.length) return copy;
      return late.shift().promise.then(() => copy);
    },
    save_settings: ({ settings }) => {
      const answer = deferred();
      saving.push(answer);
      return answer.promise.then(() => {
        if (failSave) return { success: false, error: 'Failed to save settings' };
        stored = { ...stored, ...settings };
        return { success: true };
      });
    },
  });
  await loadSettings();
  const held = heldSettings();
  assert.deepEqual(held, { scan_timeout_secs: 120, theme: 'light' });
  held.theme = 'changed by a caller';
  assert.equal(heldSettings().theme, 'light', 'each caller gets its own copy');

  const saved = saveSettings({ scan_timeout_secs: 300 });
  await Promise.resolve();
  assert.equal(heldSettings(), null, 'unknown while the save is on its way');
  saving.shift().resolve();
  assert.equal(await saved, true);
  assert.deepEqual(heldSettings(), { scan_timeout_secs: 300, theme: 'light' });

  // A read sent before a save that answers after it does not bring the old value back.
  const held0 = deferred();
  late.push(held0);
  const before = loadSettings();
  const again = saveSettings({ scan_timeout_secs: 600 });
  held0.resolve();
  await before;
  assert.equal(heldSettings(), null);
  saving.shift().resolve();
  await again;
  assert.equal(heldSettings().scan_timeout_secs, 600);

  // A failed save leaves them unknown until the next read.
  failSave = true;
  const failed = saveSettings({ scan_timeout_secs: 900 });
  saving.shift().resolve();
  assert.equal(await failed, false);
  assert.equal(heldSettings(), null);
  await loadSettings();
  assert.equal(heldSettings().scan_timeout_secs, 600);
});

test('a save of a list or of records by key goes with the stored value it was made from; other values go alone', () => {
  const cases = [
    [[{ favorites: ['/b', '/a'] }, { favorites: ['/a'] }], { settings: { favorites: ['/b', '/a'] }, base: { favorites: ['/a'] } }],
    [[{ scan_history: ['/x'], theme: 'dark' }, { scan_history: ['/y'], theme: 'light' }],
      { settings: { scan_history: ['/x'], theme: 'dark' }, base: { scan_history: ['/y'] } }],
    [[{ favorites: ['/b'] }, {}], { settings: { favorites: ['/b'] } }],
    [[{ favorites: ['/b'] }, { favorites: 'junk' }], { settings: { favorites: ['/b'] } }],
    [[{ favorites: ['/b'] }, null], { settings: { favorites: ['/b'] } }],
    [[{ tree: { a: 1 } }, { tree: [1] }], { settings: { tree: { a: 1 } } }],
    [[{ scan_snapshots: { '/a': { size: 2 } } }, { scan_snapshots: { '/a': { size: 1 } } }],
      { settings: { scan_snapshots: { '/a': { size: 2 } } }, base: { scan_snapshots: { '/a': { size: 1 } } } }],
    [[{ scan_snapshots: { '/a': { size: 2 } } }, { scan_snapshots: null }], { settings: { scan_snapshots: { '/a': { size: 2 } } } }],
  ];
  for (const [[patch, stored], expected] of cases) assert.deepEqual(mergeSaveArgs(patch, stored), expected, JSON.stringify(patch));
});
