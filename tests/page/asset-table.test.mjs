import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { prepareHtml, inlineScriptDigests, collectAssets, tableSource, STYLE_NONCE } from '../../tools/asset-table.mjs';

const sha = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;

test('style elements get the nonce placeholder once', () => {
  const cases = [
    ['<style>a{}</style>', `<style nonce="${STYLE_NONCE}">a{}</style>`],
    ['<STYLE media="x">', `<STYLE nonce="${STYLE_NONCE}" media="x">`],
    ['<style nonce="n">', '<style nonce="n">'],
    ['<p style="x">', '<p style="x">'],
  ];
  for (const [input, expected] of cases) assert.equal(prepareHtml(input), expected);
});

test('inline script digests skip sourced and empty scripts and follow document order', () => {
  const html = '<script src="a.js"></script><script>one()</script><script></script><script type="module">two()</script>';
  assert.deepEqual(inlineScriptDigests(html), [sha('one()'), sha('two()')]);
  assert.notDeepEqual(inlineScriptDigests('<script>one();</script>'), inlineScriptDigests('<script>one()</script>'));
  assert.deepEqual(inlineScriptDigests('<script>a()\r\nb()\rc()</script>'), [sha('a()\nb()\nc()')]);
});

test('the table holds every file compressed, with sorted script digests', async (t) => {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'vt-assets-'));
  t.after(() => rm(dir, { recursive: true, force: true }));
  await mkdir(path.join(dir, 'i18n'));
  await writeFile(path.join(dir, 'index.html'), '<style></style><script>boot()</script>');
  await writeFile(path.join(dir, 'core.bundle.js'), 'zzz');
  await writeFile(path.join(dir, 'i18n', 'en.js'), 'aaa');
  await writeFile(path.join(dir, 'empty.css'), '');
  const table = await collectAssets(dir);
  assert.deepEqual(table.assets.map((a) => a.key), ['/core.bundle.js', '/empty.css', '/i18n/en.js', '/index.html']);
  for (const a of table.assets) assert.deepEqual(zlib.brotliDecompressSync(a.packed), a.bytes, a.key);
  const index = table.assets.find((a) => a.key === '/index.html');
  assert.equal(index.bytes.toString(), `<style nonce="${STYLE_NONCE}"></style><script>boot()</script>`);
  assert.deepEqual(table.scriptDigests, [sha('zzz'), sha('aaa')].sort());
  assert.deepEqual(table.inlineDigests, [['/index.html', sha('boot()')]]);

  const cpp = tableSource(table);
  assert.match(cpp, new RegExp(`\\{"/index\\.html", kData3, ${index.packed.length}, ${index.bytes.length}\\}`));
  assert.ok(cpp.includes(`{"/index.html", "${sha('boot()')}"}`));
  // The empty file still becomes a valid (empty-stream) entry.
  assert.match(cpp, /\{"\/empty\.css", kData1, \d+, 0\}/);
});

// The page's own pictures and its stand-alone test page: the About box's
// logo at 256 x 256, a 64 x 64 favicon and the credits' three pictures, all
// PNG; the diagram's resizing test page with one inline script (admitted by
// its digest) and one style element (given the nonce). The favicon and the
// test page are linked from nowhere.
test('the page folder holds its pictures at their sizes and the resizing test page', async () => {
  const { readFile, readdir } = await import('node:fs/promises');
  const frontend = new URL('../../frontend/', import.meta.url);
  const pngSize = (bytes) => {
    assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
    return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
  };
  const read = (rel) => readFile(new URL(rel, frontend));
  assert.deepEqual(pngSize(await read('images/logo6_about.png')), [256, 256]);
  assert.deepEqual(pngSize(await read('favicon.png')), [64, 64]);
  const contributors = (await readdir(new URL('images/contributors/', frontend))).sort();
  assert.equal(contributors.length, 3, contributors.join());
  for (const name of contributors) pngSize(await read('images/contributors/' + name));
  const index = (await read('index.html')).toString();
  const credits = [...index.matchAll(/src="images\/contributors\/([^"]+)"/g)].map((m) => m[1]).sort();
  assert.deepEqual(credits, contributors, 'the credits show each picture');
  assert.ok(!/favicon\.png|diagram-resize-test/.test(index), 'linked from nowhere');
  const page = prepareHtml((await read('diagram-resize-test.html')).toString());
  assert.equal(inlineScriptDigests(page).length, 1);
  assert.equal([...page.matchAll(/<style\b/g)].length, 1);
  assert.ok(page.includes(`<style nonce="${STYLE_NONCE}">`));
  assert.ok(!/<script[^>]*\bsrc=/.test(page), 'stand-alone');
});
