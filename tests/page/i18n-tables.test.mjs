// Every language table against the English one, and the page's menu texts
// against the native menus' tables generated from them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { CODES, NATIVE_MENU_KEYS } from '../../frontend/js/i18n/i18n-core.js';
import { MENU_KEYS, menuTables } from '../../tools/menu-texts.mjs';

const root = new URL('../../', import.meta.url);
const read = (rel) => fs.readFileSync(new URL(rel, root), 'utf8');

function loadTable(code) {
  const ctx = { window: {} };
  vm.runInNewContext(read(`frontend/i18n/${code}.js`), ctx, { filename: `${code}.js` });
  return ctx.window.I18N_DATA[code];
}

// {s} is the English plural suffix ("item{s}"); other languages form plurals their own way.
// A text with plural forms ("one:…|other:…") has as many forms as its
// language's rules, so each placeholder is counted once.
const placeholders = (text) => [...new Set((text.match(/\{[a-zA-Z0-9_]+\}/g) || []).filter((p) => p !== '{s}'))].sort();

const en = loadTable('en');

test('every language has exactly the English keys, filled, with their placeholders', () => {
  assert.equal(CODES.length, 25);
  for (const code of CODES) {
    const table = loadTable(code);
    assert.ok(table, `${code}: no table`);
    assert.deepEqual(Object.keys(table).sort(), Object.keys(en).sort(), `${code}: keys differ`);
    for (const [key, text] of Object.entries(table)) {
      assert.ok(typeof text === 'string' && text.trim() !== '', `${code} ${key}: empty`);
      assert.deepEqual(placeholders(text), placeholders(en[key]), `${code} ${key}: placeholders`);
    }
  }
});

test('translated tables are translations, not copies of English', () => {
  for (const code of CODES.filter((c) => c !== 'en')) {
    const table = loadTable(code);
    const same = Object.keys(en).filter((key) => table[key] === en[key] && /[a-z]{4}/.test(en[key]));
    // A few words are the same in some languages ("Terminal", "Version", "Audio"); a table
    // left in English would share most of them.
    assert.ok(same.length < Object.keys(en).length / 20, `${code}: ${same.length} texts equal to English, e.g. ${same.slice(0, 5).join(', ')}`);
  }
});

test("the native menus' generated tables hold every key the page sends, with the page's texts", () => {
  const native = menuTables(fileURLToPath(new URL('frontend/i18n/', root)));
  assert.deepEqual(Object.keys(native).sort(), [...CODES].sort());
  for (const key of NATIVE_MENU_KEYS) assert.ok(MENU_KEYS.includes(key), `${key} has no native table entry`);
  for (const code of CODES) {
    const table = loadTable(code);
    for (const [i, key] of MENU_KEYS.entries()) assert.equal(native[code][i], table[key], `${code} ${key}`);
  }
});

// Texts that the page follows with a value ("Move to Trash: " + a path, an
// error text after "Error: ") or puts after one (" ({n} failed)") keep their
// separator in every language, or the value runs into the last word.
test('a text joined to a value keeps its separator in every language', () => {
  const joined = Object.entries(en).filter(([, text]) => /[\s:：]$/.test(text) || /^\s/.test(text));
  assert.ok(joined.some(([key]) => key === 'topfiles.move_to_trash'), 'the top-files tooltip is among them');
  for (const code of CODES) {
    const merged = loadTable(code);
    for (const [key, text] of joined) {
      if (/[\s:：]$/.test(text)) assert.match(merged[key], /[\s:：]$/, `${code} ${key}: ${JSON.stringify(merged[key])}`);
      if (/^\s/.test(text)) assert.match(merged[key], /^[\s，、（(]/, `${code} ${key}: ${JSON.stringify(merged[key])}`);
    }
  }
});

// A Tools entry that opens a panel reads as that panel's title (with the
// ellipsis of an entry that opens a window), in every language.
test('a Tools entry names the panel it opens', () => {
  for (const code of CODES) {
    const table = loadTable(code);
    assert.equal(table['menu.browser_tools'], table['browser.title'] + '…', code);
  }
});
