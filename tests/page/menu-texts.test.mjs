// The native menus' tables generated from the page's language tables.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { MENU_KEYS, MENU_LANGUAGES, cppString, menuTables, tableSource } from '../../tools/menu-texts.mjs';

const pageI18n = new URL('../../frontend/i18n/', import.meta.url).pathname;

test('every menu text comes from the page tables', () => {
  const tables = menuTables(pageI18n);
  assert.deepEqual(Object.keys(tables), MENU_LANGUAGES);
  const quit = MENU_KEYS.indexOf('menu.quit');
  assert.equal(tables.de[quit], 'Beenden');
  assert.equal(tables['zh-tw'][MENU_KEYS.indexOf('menu.galaxy')], '星系');
  for (const code of MENU_LANGUAGES) assert.ok(tables[code].every((t) => typeof t === 'string' && t), code);
});

test('a key missing in one language stops the generation and names it', async (t) => {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'vt-menu-'));
  t.after(() => rm(dir, { recursive: true, force: true }));
  await cp(pageI18n, dir, { recursive: true });
  const file = path.join(dir, 'nb.js');
  await writeFile(file, (await readFile(file, 'utf8')).replace(/^\s*"menu\.help":.*$/m, ''));
  assert.throws(() => menuTables(dir), /nb: menu\.help/);
});

test('C++ literals keep UTF-8 and escape quotes, backslashes and control characters', () => {
  const cases = [['Über…', '"Über…"'], ['a "b" \\c', '"a \\"b\\" \\\\c"'], ['x\ny\u007f', '"x\\012y\\177"']];
  for (const [text, literal] of cases) assert.equal(cppString(text), literal);
  const source = tableSource({ en: MENU_KEYS.map((k) => `T ${k}`) });
  assert.match(source, /\{"en",\n {5}\{"T about\.title",\n/);
  assert.match(source, /"T menu\.quit"\}\},\n\};/);
});
