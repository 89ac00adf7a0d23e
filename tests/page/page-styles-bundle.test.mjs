// The page is served one style sheet: the sheets under css/, joined in the
// order index.html links them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { combineStyles, linkedSheets, minifyStyles } from '../../tools/page-styles.mjs';

const FRONTEND = fileURLToPath(new URL('../../frontend/', import.meta.url));
const INDEX = readFileSync(FRONTEND + 'index.html', 'utf8');

test('every sheet under css/ is linked, so none drops out of style.css', () => {
  const onDisk = readdirSync(FRONTEND + 'css').filter((f) => f.endsWith('.css')).map((f) => 'css/' + f).sort();
  assert.deepEqual([...linkedSheets(INDEX)].sort(), onDisk);
});

test('the served page links style.css once, where the first sheet stood, and it holds every sheet in order', async () => {
  const { html, css } = await combineStyles(INDEX, FRONTEND);
  assert.deepEqual(html.match(/<link rel="stylesheet"[^>]*>/g), ['<link rel="stylesheet" href="style.css">']);
  assert.ok(html.indexOf('href="style.css"') < html.indexOf('<script'), 'the sheet still comes before the scripts');
  let at = -1;
  for (const sheet of linkedSheets(INDEX)) {
    const text = readFileSync(FRONTEND + sheet, 'utf8');
    const found = css.indexOf(text);
    assert.ok(found > at, `${sheet} is in style.css after the sheets before it`);
    at = found;
  }
  // Nothing else of the document changed.
  const withoutSheets = (page) => page.replace(/^[ \t]*<link rel="stylesheet"[^>]*>\r?\n/gm, '');
  assert.equal(withoutSheets(html), withoutSheets(INDEX));
});

test('a page without sheet links is refused rather than served unstyled', async () => {
  await assert.rejects(combineStyles('<html><head></head></html>', FRONTEND), /links no style sheet/);
});

test('the served sheet is minified and keeps every custom property, media query and animation', async () => {
  const { css } = await combineStyles(INDEX, FRONTEND);
  const served = await minifyStyles(css);
  assert.ok(served.length < css.length * 0.9, `served ${served.length} bytes of ${css.length}`);
  assert.ok(!served.includes('/*'), 'no comments are served');
  const names = (text, re) => [...new Set([...text.matchAll(re)].map((m) => m[1]))].sort();
  const declared = /(--[A-Za-z0-9-]+)\s*:/g;
  const keyframes = /@keyframes\s+([A-Za-z0-9_-]+)/g;
  assert.deepEqual(names(served, declared), names(css, declared));
  assert.deepEqual(names(served, keyframes), names(css, keyframes));
  // Every media query of the sources is still there (the minifier writes them without blanks).
  const queries = (text) => [...new Set([...text.matchAll(/@media([^{]+)\{/g)].map((m) => m[1].replace(/\s+/g, '')))].sort();
  assert.deepEqual(queries(served), queries(css));
});
