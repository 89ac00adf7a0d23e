// The page is served one style sheet: the sheets under css/, joined in the
// order index.html links them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { combineStyles, linkedSheets } from '../../tools/page-styles.mjs';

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
