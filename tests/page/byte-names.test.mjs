// Names that are not UTF-8 arrive with each such byte as a lone surrogate
// (U+DC80 + byte): the page draws that byte's value in its place ("‹0xE9›"),
// writes U+FFFD for it where a text of its own is made (wellFormed), and
// sends back the very string it was given.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';
import { translateThroughWindow, servicesThroughWindow, pageTables } from './translator-support.mjs';

// This file's fakes of window.t / window.__, window.showToast and the
// dialogs are the page's translator and services.
translateThroughWindow();
servicesThroughWindow();
const { wellFormed, shownName, shownLabel } = await import('../../frontend/js/lib/path.js');
const { TrashRecovery } = await import('../../frontend/js/tools/trash/trash-recovery.js');
const TEXTS = pageTables();

test('wellFormed puts U+FFFD in place of each lone surrogate and of nothing else; a name draws each stray byte as its value', () => {
  const cases = [
    ['plain.txt', 'plain.txt'],
    ['bad-\uDCFF\uDCFE-name.bin', 'bad-\uFFFD\uFFFD-name.bin', 'bad-\u20390xFF\u203A\u20390xFE\u203A-name.bin'],
    ['bad-\uDCFE\uDCFF-name.bin', 'bad-\uFFFD\uFFFD-name.bin', 'bad-\u20390xFE\u203A\u20390xFF\u203A-name.bin'],
    ['\uDC80 low', '\uFFFD low', '\u20390x80\u203A low'],
    // A U+FFFD of the name's own is drawn as its code, so that it never
    // passes for a byte that is not UTF-8.
    ['bad-\uFFFD\uFFFD-name.bin', 'bad-\uFFFD\uFFFD-name.bin', 'bad-\u2039U+FFFD\u203A\u2039U+FFFD\u203A-name.bin'],
    ['\uD83D\uDE00 pair', '\uD83D\uDE00 pair'],
    ['\uDBFF\uDCFF both halves', '\uDBFF\uDCFF both halves'],
    // A lone surrogate no byte makes (the back end sends none) is drawn as
    // its code.
    ['high \uD800 alone', 'high \uFFFD alone', 'high \u2039U+D800\u203A alone'],
    ['\uDC80\uD800', '\uFFFD\uFFFD', '\u20390x80\u203A\u2039U+D800\u203A'],
    ['\uDC7F', '\uFFFD', '\u2039U+DC7F\u203A'],
    ['', ''],
    [null, ''],
  ];
  for (const [given, shown, drawn = shown] of cases) {
    assert.equal(wellFormed(given), shown, JSON.stringify(given));
    // A plain name or label of these is drawn with the same marks.
    if (given && !/^\s|\s$/.test(given)) assert.deepEqual([shownName(given), shownLabel(given)], [drawn, drawn], JSON.stringify(given));
  }
});

test('Trash rows show their different stray bytes apart and a restore sends the path it was given', async () => {
  const w = installDom('<!doctype html><html><body><div class="status-bar"></div></body></html>');
  w.t = (k) => TEXTS.en[k] ?? k;
  w.__ = w.t;
  globalThis.window = w;
  w.showToast = () => {};
  w.confirmDialog = async () => true;
  w.alertDialog = async () => {};
  w.app = {};
  // As JSON.parse gives them from "n\udcffa.txt" and "n\udcfea.txt".
  const rows = [
    { name: 'n\uDCFFa.txt', path: '/t/files/n\uDCFFa.txt', original_path: '/h/n\uDCFFa.txt', size: 2, is_dir: false, deleted_at: '' },
    { name: 'n\uDCFEa.txt', path: '/t/files/n\uDCFEa.txt', original_path: '/h/n\uDCFEa.txt', size: 2, is_dir: false, deleted_at: '' },
  ];
  const sent = [];
  globalThis.__fakeInvoke = (cmd, args) => {
    if (cmd === 'list_trash') return Promise.resolve(rows);
    sent.push({ cmd, args });
    return Promise.resolve({ restored_to: args.originalPath });
  };
  const panel = new TrashRecovery(window);
  await panel.open();
  const shown = [...w.document.querySelectorAll('.trash-name')].map((e) => e.textContent);
  assert.deepEqual(shown, ['n\u20390xFE\u203Aa.txt', 'n\u20390xFF\u203Aa.txt']);
  const first = w.document.querySelector('.trash-item input[type="checkbox"]');
  first.checked = true;
  first.dispatchEvent(new w.Event('change'));
  w.document.getElementById('trash-restore-selected').click();
  for (let i = 0; i < 20 && !sent.length; i++) await new Promise((r) => setTimeout(r, 0));
  assert.equal(sent.length, 1);
  const item = rows.find((r) => r.path === sent[0].args.trashPath);
  assert.ok(item, 'the path sent is one of the paths given');
  assert.equal(sent[0].args.originalPath, item.original_path);
  // And as the bridge writes it, byte for byte the escape the back end sent.
  assert.match(JSON.stringify(sent[0].args), /"trashPath":"\/t\/files\/n\\udc(ff|fe)a\.txt"/);
});
