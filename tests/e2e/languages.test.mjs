// End to end: every language picked from the toolbar's language menu of the
// real program re-labels the whole start page and hands the back end that
// language's native menu texts. One program start serves all 25 languages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import vm from 'node:vm';
import { By } from 'selenium-webdriver';
import { top, waitFor, inPageOf, openPrivateWindow } from './harness.mjs';

// In the order of the page's language list.
const CODES = ['en', 'de', 'fr', 'es', 'it', 'pt', 'nl', 'pl', 'sv', 'da', 'nb', 'fi', 'cs', 'ro', 'tr', 'id', 'vi',
  'ru', 'uk', 'ar', 'zh', 'zh-tw', 'ja', 'ko', 'hi'];

// The texts the back end builds its application and tray menus (and its
// message at the exit) from.
const MENU_KEYS = [
  'menu.tray_open', 'menu.tray_last_scan', 'menu.exit', 'about.title', 'menu.settings', 'diagram.pie',
  'menu.galaxy', 'diagram.treemap', 'lang.auto', 'menu.language', 'menu.view', 'menu.tools', 'menu.window',
  'menu.help', 'menu.show_main_window', 'tools.scan_downloads', 'tools.scan_trash', 'trash.title',
  'menu.find_files', 'menu.empty_folders', 'menu.cleanup_downloads', 'smart.title', 'menu.browser_tools',
  'menu.apfs_snapshots', 'tools.find_duplicates', 'menu.export_html', 'menu.preferences', 'menu.clear_scan',
  'tools.empty_trash', 'menu.check_updates', 'menu.quit', 'exit.settings_not_saved',
];

const KEY_ATTRS = ['data-i18n', 'data-i18n-placeholder', 'data-i18n-title', 'data-i18n-aria-label', 'data-i18n-html'];

let driver;
let session;
let program;
let tables;
const inPage = (fn, ...args) => inPageOf(session, fn, ...args);
const has = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);

// The table assets run as the page runs them: every language table.
async function loadTables() {
  const win = {};
  win.window = win;
  const dir = path.join(top, 'frontend', 'i18n');
  for (const name of CODES) {
    vm.runInNewContext(await readFile(path.join(dir, name + '.js'), 'utf8'), win, { filename: name + '.js' });
  }
  return win.I18N_DATA;
}

function expected(code, key) {
  if (has(tables[code], key)) return tables[code][key];
  return has(tables.en, key) ? tables.en[key] : key;
}

// English texts that `code` translates differently, unless the language uses
// the same words for another key.
function untranslatedEnglish(code) {
  const own = new Set(Object.values(tables[code]).map((s) => String(s).trim()));
  const out = new Set();
  for (const [key, text] of Object.entries(tables.en)) {
    const en = String(text).trim();
    if (en && expected(code, key) !== text && !own.has(en)) out.add(en);
  }
  return out;
}

// English texts with placeholders that `code` translates differently, as
// patterns for the filled-in text ("0 shown"); templates with little text of
// their own would match too much and are left out.
function untranslatedTemplates(code) {
  const out = [];
  for (const [key, text] of Object.entries(tables.en)) {
    if (!/\{\w+\}/.test(text) || expected(code, key) === text) continue;
    if (text.replace(/\{\w+\}/g, '').replace(/[^\p{L}]/gu, '').length < 3) continue;
    const body = text.trim().split(/\{\w+\}/).map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('.+');
    out.push(new RegExp('^' + body + '$', 'u'));
  }
  return out;
}

// What the page shows now: lang and dir of the document, every element that
// carries a translation key, the visible texts and the recorded set_locale calls.
const SNAPSHOT = `(attrs) => {
  const shown = (el) => {
    if (!el || !el.getClientRects().length) return false;
    const s = getComputedStyle(el);
    return s.visibility !== 'hidden' && s.opacity !== '0';
  };
  const read = {
    'data-i18n': (el) => el.textContent,
    'data-i18n-placeholder': (el) => el.placeholder,
    'data-i18n-title': (el) => el.title,
    'data-i18n-aria-label': (el) => el.getAttribute('aria-label'),
    'data-i18n-html': (el) => el.innerHTML,
  };
  const keyed = [];
  for (const attr of attrs) {
    for (const el of document.querySelectorAll('[' + attr + ']')) {
      if (!shown(el)) continue;
      keyed.push({ attr, key: el.getAttribute(attr), value: read[attr](el), where: el.id || el.className || el.tagName });
    }
  }
  const texts = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const p = n.parentElement;
    if (!p || p.closest('script, style, select') || !shown(p)) continue;
    const text = n.nodeValue.trim();
    if (text) texts.push({ text, where: p.id || p.className || p.tagName });
  }
  for (const el of document.querySelectorAll('input, textarea')) {
    if (shown(el) && !el.value && el.placeholder) texts.push({ text: el.placeholder.trim(), where: el.id + ' placeholder' });
  }
  for (const el of document.querySelectorAll('select')) {
    const opt = el.options[el.selectedIndex];
    if (shown(el) && opt) texts.push({ text: opt.textContent.trim(), where: el.id + ' option' });
  }
  return { lang: document.documentElement.getAttribute('lang'), dir: document.documentElement.getAttribute('dir'),
           keyed, texts, calls: window.__setLocaleCalls };
}`;

before(async () => {
  tables = await loadTables();
  program = await openPrivateWindow({
    // The first-start tip would cover the toolbar; a returning user has it dismissed.
    settings: { tips_dismissed: true },
    // The boot has wired the language menu once it has made the scan errors line.
    booted: `() => !!(window.I18N && document.getElementById('scan-errors'))`,
  });
  ({ driver, session } = program);
  await inPage(`() => window.I18N.ready`);
  // Record every set_locale call and its outcome, and every locale-changed.
  const wired = await inPage(`() => {
    window.__setLocaleCalls = [];
    window.__localeEvents = [];
    window.addEventListener('locale-changed', (e) => window.__localeEvents.push(e.detail.locale));
    const b = window.__VANTOREL__;
    const real = b.invoke;
    const recording = function (cmd, args) {
      const answer = real.apply(this, arguments);
      if (cmd === 'set_locale') {
        const call = { args: JSON.parse(JSON.stringify(args)), outcome: null };
        window.__setLocaleCalls.push(call);
        Promise.resolve(answer).then(() => { call.outcome = 'ok'; }, (e) => { call.outcome = 'rejected: ' + e; });
      }
      return answer;
    };
    Object.defineProperty(b, 'invoke', { value: recording, writable: true, configurable: true });
    return b.invoke === recording;
  }`);
  assert.deepEqual(wired, { ok: true });
  // The memory details stay open through every language, so their labels are
  // checked with the rest; the toast that opening shows goes first.
  await session.findElement(By.id('btn-ram-detail')).click();
  await waitFor('the memory details', async () =>
    (await inPage(`() => document.getElementById('ram-detail-panel').style.display === 'flex'`)).ok);
  await waitFor('the toast to go', async () => (await inPage(`() => !document.querySelector('.toast')`)).ok);
});

// The program ends as a user ends it; the driver session then has nothing left to close.
after(() => program?.close());

// A round trip through the menu ends in English, so English is checked after a change too.
const order = [...CODES.slice(1), 'en'];
let previous = 'auto';

for (const code of order) {
  test(`the language menu switches the page and the native menus to ${code}`, async () => {
    await inPage(`() => { window.__setLocaleCalls.length = 0; window.__localeEvents.length = 0; }`);
    const isOpen = async () => (await inPage(`() => document.getElementById('lang-menu').classList.contains('active')`)).ok;
    if (!(await isOpen())) await session.findElement(By.id('btn-lang')).click();
    await waitFor('the open language menu', isOpen);
    const marked = await inPage(`() => [...document.querySelectorAll('#lang-list .lang-item.active')].map((b) => b.dataset.lang)`);
    assert.deepEqual(marked.ok, [previous], 'the menu marks the current choice');
    // The list scrolls inside the menu; a user scrolls the entry into sight first.
    const item = await session.findElement(By.css(`#lang-list .lang-item[data-lang="${code}"]`));
    await session.executeScript('arguments[0].scrollIntoView({ block: "center" })', item);
    await item.click();
    // Each change is announced twice: at once, then with the new tables in.
    await waitFor(`both announcements of ${code}`, async () =>
      (await inPage(`(c) => window.__localeEvents.filter((l) => l === c).length >= 2`, code)).ok);
    await waitFor('the back end to take the menu texts', async () =>
      (await inPage(`() => window.__setLocaleCalls.every((c) => c.outcome !== null)`)).ok);
    const shot = (await inPage(SNAPSHOT, KEY_ATTRS)).ok;
    previous = code;

    assert.equal(shot.lang, code);
    assert.equal(shot.dir, null, 'no writing direction is set on the document');
    assert.equal(await isOpen(), false, 'the menu closes after a pick');

    const wrong = shot.keyed.filter((k) => k.value !== expected(code, k.key))
      .map((k) => `${k.where} ${k.attr}=${k.key}: ${JSON.stringify(k.value)} != ${JSON.stringify(expected(code, k.key))}`);
    assert.deepEqual(wrong, [], 'elements that show another text than their key');
    assert.ok(shot.keyed.length > 30, 'the start page shows its labelled elements');
    assert.ok(shot.keyed.some((k) => k.key === 'ram.detail_sys_used'), 'the memory details are among them');

    const english = untranslatedEnglish(code);
    const templates = untranslatedTemplates(code);
    const left = shot.texts.filter((t) => english.has(t.text) || templates.some((re) => re.test(t.text)))
      .map((t) => `${t.where}: ${JSON.stringify(t.text)}`);
    assert.deepEqual(left, [], 'English texts left on screen');

    const last = shot.calls.at(-1);
    assert.ok(last, 'set_locale was called');
    assert.equal(last.outcome, 'ok');
    assert.equal(last.args.locale, code);
    assert.equal(last.args.raw, code);
    // The driver hands objects back with their keys in its own order.
    assert.deepEqual(Object.keys(last.args.strings).sort(), [...MENU_KEYS].sort());
    for (const key of MENU_KEYS) assert.equal(last.args.strings[key], expected(code, key), key);
  });
}

test('the last pick is stored under the settings key "language"', async () => {
  const stored = await inPage(`() => window.__VANTOREL__.invoke('load_settings').then((s) => s.language)`);
  assert.deepEqual(stored, { ok: order.at(-1) });
});
