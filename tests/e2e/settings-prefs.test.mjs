// End to end: Preferences and the settings file. A hand edit made while
// Preferences is open survives a Save of another field, and the open dialog
// shows it; the window's own saves are no news to the page (it hears
// "settings-changed" for the hand edit only).
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { openPrivateWindow, waitFor, inPageValue, windowOf, xdotool } from './harness.mjs';

const booted = `() => !!(window.__VANTOREL__ && window.__VANTOREL__.core && window.app && window.app.openSettings)`;
const ended = [];

afterEach(async () => {
  while (ended.length) await ended.pop()();
});

async function open(settings) {
  const program = await openPrivateWindow({ settings: { tips_dismissed: true, welcome_dismissed: true, ...settings }, booted });
  ended.push(() => program.close());
  const file = path.join(program.env.XDG_CONFIG_HOME, 'vantorel', 'settings.json');
  const inPage = (fn) => inPageValue(program.session, fn);
  // Counts what the page hears of changes to the file.
  await inPage(`() => {
    window.__changesHeard = 0;
    window.__VANTOREL__.event.listen('settings-changed', () => { window.__changesHeard += 1; });
  }`);
  return { ...program, file, inPage };
}

// Written in place, as an editor that does not replace the file does.
async function editByHand(file, change) {
  const stored = JSON.parse(await readFile(file, 'utf8'));
  change(stored);
  await writeFile(file, JSON.stringify(stored, null, 2));
}

test('with Preferences open, a hand edit survives a Save of only the time-out', async () => {
  const { session, file, inPage, ...program } = await open({ confirm_delete: false, theme: 'dark', scan_timeout_secs: 45 });
  const id = await windowOf({ session, ...program });
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+comma');
  await waitFor('Preferences open with the stored values', () => inPage(`() =>
    document.getElementById('settings-overlay').style.display === 'flex'
    && document.getElementById('settings-scan-timeout').value === '45'
    && document.getElementById('settings-confirm-delete').checked === false`));

  await editByHand(file, (s) => { s.confirm_delete = true; });
  await waitFor('the open dialog showing the hand edit', () => inPage(`() =>
    document.getElementById('settings-confirm-delete').checked === true`));
  const timeout = session.findElement(By.id('settings-scan-timeout'));
  await timeout.clear();
  await timeout.sendKeys('90');
  await waitFor('the time-out typed', () => inPage(`() => document.getElementById('settings-scan-timeout').value === '90'`));
  await session.findElement(By.id('settings-save')).click();
  await waitFor('the dialog closed by the Save', () => inPage(`() =>
    document.getElementById('settings-overlay').style.display === 'none'`));
  const saved = await waitFor('the time-out saved', async () => {
    const s = JSON.parse(await readFile(file, 'utf8'));
    return s.scan_timeout_secs === 90 && s;
  });
  assert.equal(saved.confirm_delete, true, 'the hand edit survives');
  assert.equal(saved.theme, 'dark');
});

test("the window's own saves are not told as changes of the file", async () => {
  const { file, inPage } = await open({ keep: 1 });
  for (let i = 0; i < 10; i += 1) {
    const reply = await inPage(`() => window.__VANTOREL__.core.invoke('save_settings', { settings: { own_save: ${i} } })`);
    assert.deepEqual(reply, { success: true }, `save ${i}`);
  }
  // A hand edit after them is told: whatever own save was told came before it.
  await editByHand(file, (s) => { s.by_hand = true; });
  await waitFor('the hand edit told', () => inPage(`() => window.__changesHeard >= 1`));
  assert.equal(await inPage(`() => window.__changesHeard`), 1, 'only the hand edit was told');
});

// The diagram picked with its own button stays through Preferences: the
// dialog opens showing it, and an untouched Save neither switches the view
// nor stores anything (a hand edit of "diagram_mode" made just before stays).
test('Treemap picked with the diagram button survives an untouched Save in Preferences', async () => {
  const program = await open({ diagram_mode: 'pie' });
  const { session, file, inPage, root } = program;
  const folder = path.join(root, 'scanned');
  await mkdir(folder, { recursive: true });
  for (const [name, size] of [['a.bin', 4000], ['b.bin', 2000], ['c.bin', 1000]]) await writeFile(path.join(folder, name), Buffer.alloc(size));
  const box = session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(folder);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan to end', () => inPage(`() => !window.app.state.isScanning && !!window.app.state.currentStats`));
  const treemap = await waitFor('the Treemap button shown', async () => {
    const b = await session.findElement(By.css('.diagram-mode[data-mode="treemap"]'));
    return (await b.isDisplayed()) && b;
  });
  await treemap.click();
  await waitFor('Treemap stored by its button', async () => JSON.parse(await readFile(file, 'utf8')).diagram_mode === 'treemap');

  const id = await windowOf({ session, ...program });
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+comma');
  await waitFor('Preferences open showing Treemap', () => inPage(`() =>
    document.getElementById('settings-overlay').style.display === 'flex'
    && document.getElementById('settings-diagram').value === 'treemap'`));
  await editByHand(file, (s) => { s.diagram_mode = 'bar'; });
  await waitFor('the hand edit heard', () => inPage(`() => window.__changesHeard >= 1`));
  await session.findElement(By.id('settings-save')).click();
  await waitFor('the dialog closed by the Save', () => inPage(`() =>
    document.getElementById('settings-overlay').style.display === 'none'`));
  assert.equal(await inPage(`() => document.querySelector('.diagram-mode.active').dataset.mode`), 'treemap', 'the view stays');
  assert.equal(JSON.parse(await readFile(file, 'utf8')).diagram_mode, 'bar', 'nothing stored over the hand edit');
});
