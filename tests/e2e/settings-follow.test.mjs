// End to end: the window follows the settings file. A time-out and a
// favourite written into settings.json by hand while the window runs are
// what it shows and uses: the star and the favourites menu show the
// favourite, the next scan goes out with the time-out, and Preferences
// shows it.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { openPrivateWindow, waitFor, inPageValue, windowOf, xdotool } from './harness.mjs';

const booted = `() => !!(window.__treeView && window.__diagram && window.app && window.app.state && window.app.openSettings)`;
const ended = [];

afterEach(async () => {
  while (ended.length) await ended.pop()();
});

test('a time-out and a favourite set by hand are what the window uses and shows', async () => {
  let folder;
  const program = await openPrivateWindow({
    settings: { scan_timeout_secs: 45, tips_dismissed: true, welcome_dismissed: true },
    prepare: async ({ root }) => {
      folder = path.join(root, 'by-hand');
      await mkdir(folder);
      await writeFile(path.join(folder, 'a.txt'), 'a');
    },
    booted,
  });
  ended.push(() => program.close());
  const { session, env } = program;
  const inPage = (fn) => inPageValue(session, fn);
  const file = path.join(env.XDG_CONFIG_HOME, 'vantorel', 'settings.json');

  // What the next scan sends, as the back end receives it.
  await inPage(`() => {
    const bridge = window.__VANTOREL__;
    const invoke = bridge.invoke;
    window.__sentScans = [];
    bridge.invoke = function (cmd, args) {
      if (cmd === 'start_scan') window.__sentScans.push(args);
      return invoke.apply(this, arguments);
    };
  }`);
  const box = session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(folder);
  assert.equal(await session.findElement(By.id('btn-fav')).getText(), '☆');

  // Written in place, as an editor that does not replace the file does.
  const stored = JSON.parse(await readFile(file, 'utf8'));
  stored.scan_timeout_secs = 7;
  stored.favorites = [{ path: folder, label: 'Set by hand', note: '', createdAt: '2026-01-01T00:00:00.000Z' }];
  await writeFile(file, JSON.stringify(stored, null, 2));

  await waitFor('the star of the favourite set by hand', async () =>
    (await session.findElement(By.id('btn-fav')).getText()) === '★');
  // Out of the box and back in, as a user opens the menu.
  await box.sendKeys(Key.TAB);
  await box.click();
  const labels = await waitFor('the favourite in the menu', () => inPage(`() => {
    const menu = document.getElementById('fav-menu');
    const labels = [...menu.querySelectorAll('.fav-label')].map((b) => b.textContent);
    return menu.classList.contains('active') && labels.length && labels;
  }`));
  assert.deepEqual(labels, ['Set by hand']);

  await session.findElement(By.id('btn-scan')).click();
  const sent = await waitFor('the scan sent', () => inPage(`() => window.__sentScans.length && window.__sentScans`));
  assert.deepEqual(sent.map((a) => a.timeoutSecs), [7]);
  await waitFor('the scan to end', () => inPage(`() => !window.app.state.isScanning`));

  const id = await windowOf(program);
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+comma');
  await waitFor('Preferences with the time-out set by hand', () => inPage(`() =>
    document.getElementById('settings-overlay').style.display === 'flex'
    && document.getElementById('settings-scan-timeout').value === '7'`));
});
