// End to end: a file whose name is not UTF-8 beside its look-alikes (the same
// name with real U+FFFD characters, and with its two stray bytes the other
// way round). Moving the one the user picked to the
// Trash moves that file, never the look-alike, and Undo brings it back; the
// status line draws its name as the tree does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, readdir, stat } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, inPageValue, settledToastAction, openPrivateWindow } from './harness.mjs';

let env;
let root;
let fixture;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
// File names as bytes: the one with 0xFF 0xFE, and its look-alike in UTF-8.
const bytesName = () => Buffer.concat([Buffer.from('bad-'), Buffer.from([0xff, 0xfe]), Buffer.from('-name.bin')]);
const lookAlike = 'bad-\uFFFD\uFFFD-name.bin';
const swappedName = () => Buffer.concat([Buffer.from('bad-'), Buffer.from([0xfe, 0xff]), Buffer.from('-name.bin')]);
// How the window draws each: a byte that is not UTF-8 as its value, a U+FFFD
// of the name's own as its code.
const bytesShown = 'bad-\u20390xFF\u203A\u20390xFE\u203A-name.bin';
const swappedShown = 'bad-\u20390xFE\u203A\u20390xFF\u203A-name.bin';
const lookAlikeShown = 'bad-\u2039U+FFFD\u203A\u2039U+FFFD\u203A-name.bin';
const inFixture = (name) => Buffer.concat([Buffer.from(fixture + '/'), Buffer.isBuffer(name) ? name : Buffer.from(name)]);
const sizeOf = (p) => stat(p).then((s) => s.size, () => null);
const trashed = () => readdir(path.join(env.XDG_DATA_HOME, 'Trash', 'files'), { encoding: 'buffer' }).catch(() => []);
const holds = (list, name) => list.some((n) => n.equals(name));

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, confirm_delete: false },
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      await mkdir(fixture);
      await writeFile(inFixture(bytesName()), 'a'.repeat(70000));
      await writeFile(inFixture(lookAlike), 'b'.repeat(100));
      await writeFile(inFixture(swappedName()), 'c'.repeat(2000));
    },
    booted: `() => !!(window.__treeView && window.app && window.app.initTools)`,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

test('the 70,000-byte row goes to the Trash, not its look-alike, and Undo brings it back', async () => {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-scan')).click();
  const rows = () => inPage(`() => [...document.querySelectorAll('#tree-scroll .tree-row')]
    .map((r) => [r.querySelector('.node-name').textContent, r.querySelector('.node-size').textContent])`);
  // The two rows read apart on screen, each with its own size.
  const at = await waitFor('the 70,000-byte row', async () => {
    const shown = await rows();
    const i = shown.findIndex(([name, size]) => name === bytesShown && size === '68.36 KB');
    return i >= 0 && shown.some(([name, size]) => name === lookAlikeShown && size === '100 B')
      && shown.some(([name, size]) => name === swappedShown && size === '1.95 KB') ? i + 1 : 0;
  }).catch(async (e) => { throw new Error(e.message + ' ' + JSON.stringify(await rows())); });
  await (await session.findElements(By.css('#tree-scroll .tree-row')))[at - 1].click();
  await session.actions().sendKeys(Key.DELETE).perform();
  await waitFor('the 70,000-byte file in the Trash', async () => holds(await trashed(), bytesName()));
  // The status line names the file as the tree draws it, with no blanks in
  // place of its stray bytes.
  const status = await waitFor('the status line naming the moved file', () => inPage(`() => {
    const text = document.getElementById('tree-status').textContent;
    return text.includes(${JSON.stringify(bytesShown)}) ? { text, stray: /\\p{Cs}/u.test(text) } : null;
  }`));
  assert.equal(status.stray, false, status.text);
  assert.equal(await sizeOf(inFixture(bytesName())), null);
  assert.equal(await sizeOf(inFixture(lookAlike)), 100);
  assert.equal(await sizeOf(inFixture(swappedName())), 2000);
  assert.equal((await trashed()).length, 1);

  await (await settledToastAction(session)).click();
  await waitFor('the 70,000-byte file back in place', async () => (await sizeOf(inFixture(bytesName()))) === 70000);
  assert.equal(await sizeOf(inFixture(lookAlike)), 100);
  assert.deepEqual(await trashed(), []);
});
