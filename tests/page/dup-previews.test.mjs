// The duplicates panel's picture previews: the page shows the thumbnail the
// back end made (never the file), and a picture the back end refused, or a
// call that failed, leaves a placeholder that says there is no preview.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeHost, flush } from './document-support.mjs';
import { translateThroughWindow, servicesThroughWindow } from './translator-support.mjs';

translateThroughWindow();
servicesThroughWindow();

const HTML = '<!doctype html><html lang="en-US"><body><input id="scan-path" value="/data">'
  + '<button id="btn-duplicates" hidden></button></body></html>';
installDom(HTML);
const { DupScanner } = await import('../../frontend/js/tools/dups/dup-scanner.js');

const THUMBNAIL = 'iVBORw0KGgo=';
const PREVIEWS = {
  '/p/fine.png': { success: true, data: { base64: THUMBNAIL, mime: 'image/png' } },
  '/p/huge.png': { success: false, error: 'file too large for preview' },
  '/p/broken.jpg': { success: false, error: 'not previewable' },
};

test('each thumbnail is the back end\'s, or a placeholder that says there is none', async () => {
  const w = installDom(HTML);
  w.t = (k) => (k === 'dup.no_preview' ? 'No preview' : k);
  const calls = fakeHost(w, {
    get_file_preview: ({ path }) => (path in PREVIEWS ? PREVIEWS[path] : Promise.reject(new Error('host refused'))),
  });
  const files = [...Object.keys(PREVIEWS), '/p/lost.gif'];
  const scanner = new DupScanner(w);
  scanner._showResults({ groups: [{ count: 4, files, size: 3, sizeHuman: '3 B', wasted: 9, wastedHuman: '9 B' }], wastedBytes: 9 }, false);
  const thumbs = [...w.document.querySelectorAll('.dup-thumb')];
  for (let i = 0; i < 20 && thumbs.some((t) => !t.src && !t.classList.contains('dup-thumb-none')); i++) await flush();

  assert.deepEqual(calls.map((c) => [c.cmd, c.args.path]), files.map((path) => ['get_file_preview', path]));
  const seen = thumbs.map((t) => [t.getAttribute('src'), t.classList.contains('dup-thumb-none'), t.title]);
  assert.deepEqual(seen, [
    ['data:image/png;base64,' + THUMBNAIL, false, '/p/fine.png'],
    [null, true, 'No preview'],
    [null, true, 'No preview'],
    [null, true, 'No preview'],
  ]);
  assert.equal(thumbs[1].getAttribute('data-i18n-title'), 'dup.no_preview', 'follows a change of language');
});

// Thumbnails asked for while the list is drawn again (Load more, twice in
// quick succession): each answer lands on the row shown for its path when it
// arrives, whenever that is, and every path is asked once while it is asked.
test('an answer that arrives after the list was drawn again lands on the row shown', async () => {
  const w = installDom(HTML);
  w.t = (k) => (k === 'dup.no_preview' ? 'No preview' : k);
  const waiting = new Map();
  const calls = fakeHost(w, {
    get_file_preview: ({ path }) => new Promise((resolve) => waiting.set(path, resolve)),
  });
  const group = (n) => ({ count: 2, files: [`/p/${n}a.png`, `/p/${n}b.jpg`], size: 3, wasted: 3 });
  const scanner = new DupScanner(w);
  const draw = (n) => scanner._showResults({ groups: Array.from({ length: n }, (_, i) => group(i)), wastedBytes: 3 * n }, false);
  draw(2);
  await flush();
  draw(3);   // the first Load more: two groups' requests still in flight
  await flush();
  waiting.get('/p/0a.png')({ success: true, data: { base64: THUMBNAIL, mime: 'image/png' } });
  await flush();
  draw(4);   // the second, before the rest have answered
  await flush();
  for (const [path, resolve] of waiting) {
    if (path !== '/p/0a.png') resolve(path.endsWith('b.jpg') ? { success: false, error: 'not previewable' } : { success: true, data: { base64: THUMBNAIL } });
  }
  await flush();

  const shown = [...w.document.querySelectorAll('.dup-thumb')].map((t) => [t.title, t.getAttribute('src') ? 'picture' : t.classList.contains('dup-thumb-none') ? 'stand-in' : 'blank']);
  assert.deepEqual(shown, Array.from({ length: 4 }, (_, i) => [[`/p/${i}a.png`, 'picture'], [`/p/${i}b.jpg`, 'stand-in']]).flat()
    .map(([path, what]) => [what === 'stand-in' ? 'No preview' : path, what]));
  const asked = calls.map((c) => c.args.path);
  assert.deepEqual([...new Set(asked)].sort(), asked.sort(), 'one request per path while it is asked');
});
