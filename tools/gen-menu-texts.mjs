// Writes the native menus' text tables (C++) from the page's language tables.
// Usage: node tools/gen-menu-texts.mjs <i18n-dir> <out.cpp>
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { menuTables, tableSource } from './menu-texts.mjs';

const [i18nDir, outFile] = process.argv.slice(2);
if (!i18nDir || !outFile) {
  console.error('usage: gen-menu-texts.mjs <i18n-dir> <out.cpp>');
  process.exit(2);
}
const source = tableSource(menuTables(i18nDir));
// Left untouched when nothing changed, so the library is not rebuilt.
const old = await readFile(outFile, 'utf8').catch(() => null);
if (old !== source) {
  await mkdir(path.dirname(outFile), { recursive: true });
  await writeFile(outFile, source);
}
