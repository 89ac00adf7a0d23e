// Settings reads that overlap share one trip to the back end; a save makes
// the reads after it ask again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeHost, deferred } from './host-support.mjs';

// The store calls the shell's bridge object; here it forwards to the fake host.
globalThis.window = { __VANTOREL__: { invoke: (cmd, args) => globalThis.__fakeInvoke(cmd, args) } };
const { useWindow } = await import('../../frontend/js/host/host.js');
useWindow(globalThis.window);

const { loadSettings, saveSettings, makeSettingsApi } = await import('../../frontend/js/host/settings-store.js');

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
