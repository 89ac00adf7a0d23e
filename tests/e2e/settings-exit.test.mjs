// Runs with the sanitizer build too: the shell's exit paths and their waits.
// End to end: Exit waits for the settings saved just before it, and when
// they cannot be written (another process keeps the settings' lock) it says
// so before the program ends; a save from Preferences that cannot be
// written leaves the window showing what is stored.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { By } from 'selenium-webdriver';
import { openPrivateWindow, waitFor, exitCodeIn, windowOf, windowsOf, xdotool, inPageValue } from './harness.mjs';

const execFileP = promisify(execFile);
const booted = `() => !!(window.__VANTOREL__ && window.__VANTOREL__.core && window.app)`;
const ended = [];

afterEach(async () => {
  while (ended.length) await ended.pop()();
});

async function open(settings = { keep: 1 }, keepOutput = false) {
  const program = await openPrivateWindow({ settings, booted, keepOutput });
  ended.push(() => program.close());
  const folder = path.join(program.env.XDG_CONFIG_HOME, 'vantorel');
  return { ...program, folder, file: path.join(folder, 'settings.json') };
}

// Another process holds the settings' lock until its input ends; the
// function given back lets it go.
async function holdLock(file) {
  const lock = `${file}.lock`;
  const holder = spawn('flock', [lock, 'cat'], { stdio: ['pipe', 'ignore', 'inherit'] });
  const letGo = async () => {
    holder.stdin.end();
    holder.kill();
    await waitFor('the lock let go', () => execFileP('flock', ['-n', lock, 'true']).then(() => true, () => false));
  };
  ended.push(letGo);
  await waitFor('the lock held by the other process', () =>
    execFileP('flock', ['-n', lock, 'true']).then(() => false, () => true));
  return letGo;
}

// The page asks for a save and for Exit in one go, as a click on a setting
// followed at once by Quit does.
async function saveThenExit(session) {
  await inPageValue(session, `() => {
    const core = window.__VANTOREL__.core;
    core.invoke('save_settings', { settings: { e2e_marker: 'kept' } }).catch(() => {});
    core.invoke('exit_app').catch(() => {});
  }`).catch(() => {});  // the program may end before the script's answer
}

test('a save asked just before Exit is in the file once the program has ended', async () => {
  const { session, env, folder, file } = await open();
  await saveThenExit(session);
  assert.equal(await exitCodeIn(env.VT_EXIT_FILE), '0');
  const saved = JSON.parse(await readFile(file, 'utf8'));
  assert.equal(saved.e2e_marker, 'kept');
  assert.equal(saved.keep, 1);
  assert.deepEqual((await readdir(folder)).filter((n) => n.includes('tmp')), []);
});

test('when the save cannot be written before Exit, the user is told, then the program ends', async () => {
  const program = await open({ keep: 1 }, true);
  const { session, env, file, driver } = program;
  await holdLock(file);

  // The page may title the main window "Vantorel" too: the message is a new window of the program.
  const main = await windowOf(program);
  await saveThenExit(session);
  const dialog = await waitFor('the message that the settings were not saved', async () =>
    (await windowsOf(program.pid, '^Vantorel$')).find((id) => id !== main));
  assert.equal(await readFile(env.VT_EXIT_FILE, 'utf8').catch(() => ''), '', 'the program waits for the user to read it');
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', '--clearmodifiers', 'Return');
  assert.equal(await exitCodeIn(env.VT_EXIT_FILE), '0');
  const saved = JSON.parse(await readFile(file, 'utf8'));
  assert.equal(saved.e2e_marker, undefined, 'the save did not happen');
  assert.equal(saved.keep, 1);
  assert.ok(driver.lines().some((l) => /settings: the saves asked before the exit were not all written; not saved: e2e_marker$/.test(l)),
    'the log names what was not saved');
});

test('a signal while Exit waits for a save ends the program and the log says what was not saved', async () => {
  const { session, env, file, driver, pid } = await open({ keep: 1 }, true);
  await holdLock(file);
  await saveThenExit(session);
  // The first signal joins (or starts) the exit; a second one while the
  // save is waited for ends the program at once.
  process.kill(pid, 'SIGTERM');
  process.kill(pid, 'SIGTERM');
  assert.equal(await exitCodeIn(env.VT_EXIT_FILE), '143');
  const said = await waitFor('the log line', () => driver.lines().find((l) => /settings: .*not saved: .*e2e_marker/.test(l)));
  assert.match(said, /not saved: e2e_marker$/);
  const saved = JSON.parse(await readFile(file, 'utf8'));
  assert.equal(saved.e2e_marker, undefined, 'the save did not happen');
  assert.equal(saved.keep, 1);
});

test('a signal ends the program while the message that the settings were not saved is up', async () => {
  const program = await open({ keep: 1 }, true);
  const { session, env, file, driver, pid } = program;
  await holdLock(file);
  const main = await windowOf(program);
  await saveThenExit(session);
  await waitFor('the message that the settings were not saved', async () =>
    (await windowsOf(pid, '^Vantorel$')).find((id) => id !== main));
  process.kill(pid, 'SIGTERM');
  assert.equal(await exitCodeIn(env.VT_EXIT_FILE), '143');
  assert.ok(driver.lines().some((l) => /settings: .*not saved: e2e_marker$/.test(l)), 'the log names what was not saved');
  const saved = JSON.parse(await readFile(file, 'utf8'));
  assert.equal(saved.e2e_marker, undefined, 'the save did not happen');
  assert.equal(saved.keep, 1);
});

test('a save from Preferences that cannot be written shows the stored theme again', async () => {
  const stored = { keep: 1, theme: 'dark', tips_dismissed: true };
  const program = await open(stored);
  const { session, file } = program;
  await holdLock(file);
  const inPage = (fn) => inPageValue(session, fn);
  const id = await windowOf(program);
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+comma');
  await waitFor('the settings dialog', () => inPage(`() => document.getElementById('settings-overlay').style.display === 'flex'`));
  await waitFor('the stored theme in the dialog', () => inPage(`() => document.getElementById('settings-theme').value === 'dark'`));
  await session.findElement(By.css('#settings-theme option[value="light"]')).click();
  await session.findElement(By.id('settings-save')).click();
  const toast = await waitFor('the failure toast', () => inPage(`() =>
    [...document.querySelectorAll('.toast-error .toast-message')].map((m) => m.textContent).join('|')`));
  assert.equal(toast, 'Settings could not be saved.');
  const shown = await waitFor('the stored theme again', () => inPage(`() => {
    const light = document.body.classList.contains('light-theme');
    const chosen = document.getElementById('settings-theme').value;
    return !light && chosen === 'dark' && { light, chosen, open: document.getElementById('settings-overlay').style.display };
  }`));
  assert.deepEqual(shown, { light: false, chosen: 'dark', open: 'flex' });
  assert.deepEqual(JSON.parse(await readFile(file, 'utf8')), stored, 'the file keeps what was stored');
});

// A fresh profile stores none of these choices: after a save that failed,
// the dialog and the window show the defaults again, and a later save of
// the time-out alone stores none of what the user saw refused.
test('after a failed save from Preferences, a later save stores nothing the user saw refused', async () => {
  const program = await open({ keep: 1, tips_dismissed: true });
  const { session, file } = program;
  const letGo = await holdLock(file);
  const inPage = (fn) => inPageValue(session, fn);
  const id = await windowOf(program);
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+comma');
  await waitFor('the settings dialog', () => inPage(`() => document.getElementById('settings-overlay').style.display === 'flex'`));
  // The colour picker's own window is the toolkit's: the choice lands as a picked colour does.
  await inPage(`() => {
    const accent = document.getElementById('settings-accent');
    accent.value = '#ff0000';
    accent.dispatchEvent(new Event('input', { bubbles: true }));
  }`);
  const confirm = session.findElement(By.id('settings-confirm-delete'));
  await waitFor('the stored choice ticked', () => confirm.isSelected());
  await confirm.click();
  await session.findElement(By.id('settings-save')).click();
  await waitFor('the failure toast', () => inPage(`() =>
    [...document.querySelectorAll('.toast-error .toast-message')].some((m) => m.textContent === 'Settings could not be saved.')`));
  const shown = await waitFor('the stored choices again', () => inPage(`() => {
    const accent = document.getElementById('settings-accent').value;
    const confirm = document.getElementById('settings-confirm-delete').checked;
    const windowAccent = document.documentElement.style.getPropertyValue('--accent');
    return accent === '#58a6ff' && confirm && { accent, confirm, windowAccent };
  }`));
  assert.deepEqual(shown, { accent: '#58a6ff', confirm: true, windowAccent: '' });

  await letGo();
  const timeout = session.findElement(By.id('settings-scan-timeout'));
  await timeout.clear();
  await timeout.sendKeys('45');
  await session.findElement(By.id('settings-save')).click();
  await waitFor('the dialog closed once saved', () => inPage(`() => document.getElementById('settings-overlay').style.display === 'none'`));
  const saved = JSON.parse(await readFile(file, 'utf8'));
  assert.equal(saved.scan_timeout_secs, 45);
  assert.notEqual(saved.confirm_delete, false, 'the refused unticked box is not stored');
  assert.notEqual(saved.accent_color, '#ff0000', 'the refused accent is not stored');
  assert.equal(saved.keep, 1);
});
