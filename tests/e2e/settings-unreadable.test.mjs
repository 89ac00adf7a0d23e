// End to end: a settings file broken by a hand edit (a trailing comma). The
// window says at once that the settings could not be read and what that
// means, and keeps saying it until the file parses; a delete inside the
// folder it protects is refused with the file's name and where it fails;
// the file stays where the user can mend it, with nothing set beside it.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, utimes, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openPrivateWindow, waitFor, inPageValue } from './harness.mjs';

const booted = `() => !!(window.__VANTOREL__ && window.__VANTOREL__.core && window.app && window.app.openSettings)`;
const ended = [];

afterEach(async () => {
  while (ended.length) await ended.pop()();
});

test('a settings file broken by hand is said in the window until it parses, and protects as it says', async () => {
  let file;
  let keep;
  let broken;
  const program = await openPrivateWindow({
    booted,
    prepare: async ({ root, env }) => {
      keep = path.join(root, 'keep');
      await mkdir(keep, { recursive: true });
      await writeFile(path.join(keep, 'a.txt'), 'a');
      file = path.join(env.XDG_CONFIG_HOME, 'vantorel', 'settings.json');
      await mkdir(path.dirname(file), { recursive: true });
      broken = `{\n  "protectedFolders": [${JSON.stringify(keep)}],\n  "tips_dismissed": true,\n  "welcome_dismissed": true,\n}\n`;
      await writeFile(file, broken);
      // Long since written: a hand edit, not a writer caught half way.
      const then = new Date(Date.now() - 3600 * 1000);
      await utimes(file, then, then);
    },
  });
  ended.push(() => program.close());
  const inPage = (fn) => inPageValue(program.session, fn);

  const shown = await waitFor('the message that the settings could not be read', () => inPage(`() => {
    const m = document.getElementById('settings-problem');
    return m && !m.hidden && m.getBoundingClientRect().height > 0 ? m.textContent : false;
  }`));
  assert.ok(shown.includes(file), shown);
  assert.ok(shown.includes('not valid JSON at line 5, column 1'), shown);
  assert.match(shown, /refused/);

  const reply = await inPage(`() => window.__VANTOREL__.core.invoke('delete_path', { path: ${JSON.stringify(path.join(keep, 'a.txt'))} })`);
  assert.equal(reply.success, false);
  assert.ok(reply.error.includes(file) && reply.error.includes('line 5, column 1'), reply.error);
  assert.ok(existsSync(path.join(keep, 'a.txt')));
  assert.equal(await readFile(file, 'utf8'), broken, 'the file stays as the user left it');
  assert.deepEqual(await readdir(path.dirname(file)).then((n) => n.filter((x) => x.includes('corrupt'))), []);

  // Mended by hand: the message goes, and the protection holds as written.
  await writeFile(file, broken.replace('true,\n}', 'true\n}'));
  await waitFor('the message gone once the file parses', () => inPage(`() => document.getElementById('settings-problem').hidden`));
  const mended = await inPage(`() => window.__VANTOREL__.core.invoke('delete_path', { path: ${JSON.stringify(path.join(keep, 'a.txt'))} })`);
  assert.equal(mended.success, false);
  assert.match(mended.error, /is inside a protected folder/);
});
