// End to end: the Trash's and the duplicate finder's texts in the page's
// language. The Empty Trash question's count line is translated with its
// numbers written the language's way; the duplicate cards write sizes as the
// summary does ("je 146,48 KB"); the move question counts as the selection
// bar does ("1.203 Dateien"); a partial Empty Trash in German says so in
// German and keeps the paths left.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, writeFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, xdotool, windowOf, openPrivateWindow, setPageLanguage, immutableRefusal } from './harness.mjs';

const execFileP = promisify(execFile);
const COPY_BYTES = 150000;  // 146.48 KB
const MANY = 1202;

let env;
let root;
let fixture;
let session;
let program;
const frozen = [];

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const trashFiles = () => path.join(env.XDG_DATA_HOME, 'Trash', 'files');
const trashed = () => readdir(trashFiles()).catch(() => []);
// A number as the web view writes it in `lang` (its digits and decimal
// sign, which need not be this process's).
const digits = (lang, n, fraction = 0) => inPage(`(lang, n, f) => new Intl.NumberFormat(lang, { minimumFractionDigits: f, maximumFractionDigits: f }).format(n)`, lang, n, fraction);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, confirm_delete: false },
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      await mkdir(fixture);
    },
    booted: `() => !!(window.__treeView && window.app && window.app.initTools && window.__dupScanner)`,
  });
  ({ session } = program);
  await inPage(`() => {
    window.__toastsSeen = [];
    new MutationObserver((changes) => {
      for (const ch of changes) for (const n of ch.addedNodes) {
        if (n.nodeType === 1 && n.classList.contains('toast')) window.__toastsSeen.push(n.querySelector('.toast-message')?.textContent ?? n.textContent);
      }
    }).observe(document.body, { childList: true, subtree: true });
  }`);
});

after(async () => {
  for (const file of frozen) await execFileP('chattr', ['-i', file]).catch(() => {});
  await program?.close();
});

async function clickWhenShown(css) {
  const el = await waitFor(`${css} to show`, async () => {
    for (const e of await session.findElements(By.css(css))) if (await e.isDisplayed()) return e;
    return null;
  });
  await el.click();
}

async function emptyTrashEntry() {
  await clickWhenShown('#btn-tools');
  await clickWhenShown('#tools-menu .tools-item[data-action="trash"]');
}

const question = () => waitFor('the question', () => inPage(`() => {
  const d = [...document.querySelectorAll('.dlg-overlay')].pop();
  return d ? d.querySelector('.dlg-body').textContent : null;
}`));

async function answerNo() {
  await clickWhenShown('.dlg-overlay .dlg-buttons button:first-child');
  await waitFor('the question gone', async () => !(await inPage(`() => !!document.querySelector('.dlg-overlay')`)));
}

async function moveToTrash(file) {
  assert.deepEqual(await inPage(`(p) => window.__VANTOREL__.invoke('delete_path', { path: p })`, file), { success: true });
}

test('the Empty Trash question\'s count line is translated and its numbers written the language\'s way', async () => {
  await writeFile(path.join(fixture, 'a.txt'), 'a'.repeat(1024));
  await writeFile(path.join(fixture, 'b.txt'), 'b'.repeat(2048));
  for (const name of ['a.txt', 'b.txt']) await moveToTrash(path.join(fixture, name));
  const cases = [
    ['de', 'Scannen', '2 Elemente · 3,00 KB'],
    ['ar', 'فحص', `العناصر: ${await digits('ar', 2)} · ${await digits('ar', 3, 2)} KB`],
    ['en', 'Scan', '2 items · 3.00 KB'],
  ];
  const lines = [];
  for (const [lang, scanText] of cases) {
    await setPageLanguage(session, lang, scanText);
    await emptyTrashEntry();
    lines.push([lang, (await question()).split('\n\n').pop()]);
    await answerNo();
  }
  assert.deepEqual(lines, cases.map(([lang, , line]) => [lang, line]));
  await inPage(`() => window.__VANTOREL__.invoke('empty_trash', {})`);
});

test('duplicate cards write sizes as the summary does, and the move question counts as the selection bar', async () => {
  await setPageLanguage(session, 'de', 'Scannen');
  const dups = path.join(root, 'dups');
  await mkdir(path.join(dups, 'big'), { recursive: true });
  await mkdir(path.join(dups, 'many'), { recursive: true });
  for (const name of ['a.bin', 'b.bin', 'c.bin']) await writeFile(path.join(dups, 'big', name), 'x'.repeat(COPY_BYTES));
  for (let i = 0; i < MANY; i++) await writeFile(path.join(dups, 'many', `n${i}.txt`), 'the same small file\n');
  await inPage(`(p) => { const b = document.getElementById('scan-path'); b.value = p; b.blur(); document.getElementById('btn-tools').focus(); }`, dups);
  const win = await windowOf(program);
  await xdotool('windowfocus', '--sync', win);
  await xdotool('key', '--clearmodifiers', 'ctrl+d');
  const cards = await waitFor('the duplicate cards', () => inPage(`() => {
    const p = document.getElementById('dup-results-panel');
    if (!p || p.style.display === 'none') return null;
    const t = [...document.querySelectorAll('#dup-groups-list .dup-group-title')].map((e) => e.textContent);
    return t.length === 2 ? { titles: t, summary: document.getElementById('dup-summary').textContent } : null;
  }`), 60000);
  try {
    assert.deepEqual(cards.titles, ['📁 3 Kopien · je 146,48 KB', '📁 1.202 Kopien · je 20 B']);
    assert.match(cards.summary, / 316,43 KB /, 'the summary writes sizes the same way');

    await clickWhenShown('#dup-select-all');
    const bar = await inPage(`() => document.getElementById('dup-selected-count').textContent`);
    assert.equal(bar, '1.203');
    await clickWhenShown('#dup-delete-btn');
    const asked = await question();
    await answerNo();
    assert.ok(asked.startsWith('1.203 Dateien ('), asked);
    assert.equal((await readdir(path.join(dups, 'many'))).length, MANY, 'nothing moved');
  } finally {
    await clickWhenShown('#dup-close-results');
  }
});

test('a partial Empty Trash in German says so in German and keeps the paths left', async (t) => {
  const refused = await immutableRefusal(root);
  if (refused) return t.skip(refused);
  await setPageLanguage(session, 'de', 'Scannen');
  for (const name of ['k1.txt', 'k2.txt', 'k3.txt']) {
    await writeFile(path.join(fixture, name), name);
    await moveToTrash(path.join(fixture, name));
  }
  const file = path.join(trashFiles(), 'k3.txt');
  await execFileP('chattr', ['+i', file]);
  frozen.push(file);
  await emptyTrashEntry();
  await question();
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');
  const said = await waitFor('the toast', () => inPage(`() => window.__toastsSeen.find((t) => t.includes('Papierkorb leeren hat'))`), 30000)
    .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await inPage(`() => window.__toastsSeen`))}`); });
  assert.equal(said, `Papierkorb leeren hat 2 Element(e) entfernt; 1 konnte(n) nicht entfernt werden:\n${file}`);
  assert.deepEqual(await trashed(), ['k3.txt']);
  for (const f of frozen.splice(0)) await execFileP('chattr', ['-i', f]);
  await clickWhenShown('#trash-close');
  await inPage(`() => window.__VANTOREL__.invoke('empty_trash', {})`);
});
