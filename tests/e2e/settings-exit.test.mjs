// End to end: Exit waits for the settings saved just before it, and when
// they cannot be written (another process keeps the settings' lock) it says
// so before the program ends.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { openPrivateWindow, waitFor, exitCodeIn, windowsNamed, xdotool, inPageValue } from './harness.mjs';

const execFileP = promisify(execFile);
const booted = `() => !!(window.__VANTOREL__ && window.__VANTOREL__.core && window.app)`;
const ended = [];

afterEach(async () => {
  while (ended.length) await ended.pop()();
});

async function open() {
  const program = await openPrivateWindow({ settings: { keep: 1 }, booted });
  ended.push(() => program.close());
  const folder = path.join(program.env.XDG_CONFIG_HOME, 'vantorel');
  return { ...program, folder, file: path.join(folder, 'settings.json') };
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
  assert.deepEqual((await readdir(folder)).filter((n) => n.includes('.tmp')), []);
});

test('when the save cannot be written before Exit, the user is told, then the program ends', async () => {
  const { session, env, file } = await open();
  const lock = `${file}.lock`;
  // Another process holds the settings' lock until its input ends.
  const holder = spawn('flock', [lock, 'cat'], { stdio: ['pipe', 'ignore', 'inherit'] });
  ended.push(async () => { holder.stdin.end(); holder.kill(); });
  await waitFor('the lock held by the other process', () =>
    execFileP('flock', ['-n', lock, 'true']).then(() => false, () => true));

  // The page may title the main window "Vantorel" too: the message is a new window.
  const before = new Set(await windowsNamed('Vantorel'));
  await saveThenExit(session);
  const dialog = await waitFor('the message that the settings were not saved', async () =>
    (await windowsNamed('^Vantorel$')).find((id) => !before.has(id)));
  assert.equal(await readFile(env.VT_EXIT_FILE, 'utf8').catch(() => ''), '', 'the program waits for the user to read it');
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', '--clearmodifiers', 'Return');
  assert.equal(await exitCodeIn(env.VT_EXIT_FILE), '0');
  const saved = JSON.parse(await readFile(file, 'utf8'));
  assert.equal(saved.e2e_marker, undefined, 'the save did not happen');
  assert.equal(saved.keep, 1);
});
