// The duplicates panel's picture previews: the page shows the thumbnail the
// back end made (never the file), and a picture the back end refused leaves
// a placeholder that says there is no preview. A picture the back end could
// not draw now (its decoders busy, none started, the call failed) is asked
// again, and never shown as having no preview.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeHost, flush, fakeClock } from './document-support.mjs';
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
    get_file_preview: ({ path }) => PREVIEWS[path],
  });
  const files = Object.keys(PREVIEWS);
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

const BUSY = { success: false, error: 'busy' };
const NO_DECODER = { success: false, error: 'picture decoder could not start' };
const PICTURE = { success: true, data: { base64: THUMBNAIL, mime: 'image/png' } };
const REFUSED = new Error('host refused');

// What a row shows after the answers to its asks, one after another; the
// back-off is the icons' (0.5, 1, 2 and 4 s between the five asks).
test('a picture the decoders could not draw now is asked again, and only a verdict says "No preview"', async () => {
  const cases = [
    { name: 'busy twice, then drawn', answers: [BUSY, BUSY, PICTURE], asksAt: [0, 500, 1500], shows: 'picture' },
    { name: 'no decoder, then drawn', answers: [NO_DECODER, PICTURE], asksAt: [0, 500], shows: 'picture' },
    { name: 'a failed call, then drawn', answers: [REFUSED, PICTURE], asksAt: [0, 500], shows: 'picture' },
    { name: 'busy, then refused', answers: [BUSY, PREVIEWS['/p/broken.jpg']], asksAt: [0, 500], shows: 'No preview' },
    { name: 'busy every time', answers: [BUSY, NO_DECODER, BUSY, BUSY, BUSY], asksAt: [0, 500, 1500, 3500, 7500], shows: 'later' },
  ];
  for (const c of cases) {
    const w = installDom(HTML);
    w.t = (k) => ({ 'dup.no_preview': 'No preview', 'dup.preview_later': 'later' }[k] ?? k);
    const clock = fakeClock(w);
    let now = 0;
    const asked = [];
    const answers = [...c.answers];
    fakeHost(w, {
      get_file_preview: () => {
        asked.push(now);
        const answer = answers.shift();
        return answer instanceof Error ? Promise.reject(answer) : answer;
      },
    });
    const scanner = new DupScanner(w);
    scanner._showResults({ groups: [{ count: 2, files: ['/p/a.jpg', '/p/b.txt'], size: 3, wasted: 3 }], wastedBytes: 3 }, false);
    const thumb = w.document.querySelector('.dup-thumb');
    const seen = new Set();
    for (let ms = 0; ms <= 10000; ms += 100) {
      await flush();
      seen.add(thumb.title);
      clock.tick(100);
      now += 100;
    }
    await flush();
    const placeholder = thumb.classList.contains('dup-thumb-none') || thumb.classList.contains('dup-thumb-later');
    const shows = thumb.getAttribute('src') ? 'picture' : placeholder ? thumb.title : 'blank';
    assert.deepEqual({ shows, asksAt: asked }, { shows: c.shows, asksAt: c.asksAt }, c.name);
    if (c.shows !== 'No preview') assert.ok(!seen.has('No preview'), c.name + ': never shown as having no preview');
  }
});

test('a picture not drawn after the last ask is asked again by the next drawing', async () => {
  const w = installDom(HTML);
  w.t = (k) => k;
  const clock = fakeClock(w);
  let answer = BUSY;
  const calls = fakeHost(w, { get_file_preview: () => answer });
  const scanner = new DupScanner(w);
  const draw = () => scanner._showResults({ groups: [{ count: 2, files: ['/p/a.png', '/p/b.png'], size: 3, wasted: 3 }], wastedBytes: 3 }, false);
  draw();
  for (let i = 0; i < 100; i++) {
    await flush(1);
    clock.tick(100);
  }
  await flush();
  assert.equal(calls.length, 10, 'two paths, five asks each');
  assert.deepEqual([...w.document.querySelectorAll('.dup-thumb')].map((t) => t.getAttribute('data-i18n-title')), ['dup.preview_later', 'dup.preview_later']);
  answer = PICTURE;
  draw();
  await flush();
  assert.deepEqual([...w.document.querySelectorAll('.dup-thumb')].map((t) => t.getAttribute('src')), ['data:image/png;base64,' + THUMBNAIL, 'data:image/png;base64,' + THUMBNAIL]);
});

// What a thumbnail shows: the picture, the placeholder of a refusal, the
// one of a picture not drawn now, or nothing yet.
function thumbShows(t) {
  if (t.getAttribute('src')) return 'picture';
  const none = t.classList.contains('dup-thumb-none');
  const later = t.classList.contains('dup-thumb-later');
  if (none && later) return 'both placeholders';
  return none ? 'none: ' + t.title : later ? 'later: ' + t.title : 'blank';
}

// The decoders held for 25 s (a long hold, or a hundred large pictures on a
// loaded machine): after the back-off the rows say their picture could not
// be drawn now, in a look of their own, and are asked again slowly while the
// panel is open, so they are drawn once the decoders answer.
test('rows not drawn during a long hold are drawn once the decoders answer again', async () => {
  const w = installDom(HTML);
  w.t = (k) => ({ 'dup.no_preview': 'No preview', 'dup.preview_later': 'later' }[k] ?? k);
  const clock = fakeClock(w);
  let now = 0;
  const asked = [];
  fakeHost(w, {
    get_file_preview: ({ path }) => {
      asked.push([path, now]);
      if (path === '/p/gone.png') return PREVIEWS['/p/broken.jpg'];
      return now < 25000 ? BUSY : PICTURE;
    },
  });
  const scanner = new DupScanner(w);
  scanner._showResults({ groups: [{ count: 3, files: ['/p/a.jpg', '/p/b.png', '/p/gone.png'], size: 3, wasted: 6 }], wastedBytes: 6 }, false);
  const thumbs = () => [...w.document.querySelectorAll('.dup-thumb')];
  const seenAt = {};
  for (let ms = 0; ms <= 40000; ms += 100) {
    await flush();
    const shows = thumbs().map(thumbShows).join(' | ');
    if (!(shows in seenAt)) seenAt[shows] = ms;
    clock.tick(100);
    now += 100;
  }
  await flush();
  assert.deepEqual(thumbs().map(thumbShows), ['picture', 'picture', 'none: No preview']);
  assert.deepEqual(thumbs().map((t) => [t.title, t.hasAttribute('data-i18n-title')]),
    [['/p/a.jpg', false], ['/p/b.png', false], ['No preview', true]], 'a drawn picture\'s tooltip is its path again');
  // Between the back-off and the end of the hold: the placeholder of "not now", apart from "No preview".
  assert.ok('later: later | later: later | none: No preview' in seenAt, JSON.stringify(seenAt));
  const times = asked.filter(([p]) => p === '/p/a.jpg').map(([, at]) => at);
  assert.deepEqual(times.slice(0, 5), [0, 500, 1500, 3500, 7500], 'the back-off first');
  const gaps = times.slice(5).map((t, i) => t - times[4 + i]);
  assert.ok(gaps.length >= 1 && gaps.every((g) => g >= 5000), 'then slowly: ' + JSON.stringify(times));
  assert.ok(times[times.length - 1] >= 25000 && times[times.length - 1] < 25000 + 15000, 'asked soon after the hold ended: ' + JSON.stringify(times));
  assert.deepEqual(asked.filter(([p]) => p === '/p/gone.png').length, 1, 'a verdict is not asked again');
});

// The slow asking lasts while the panel is open and the row is shown: a
// closed panel, or a drawing that no longer shows the file, asks no more.
test('a picture not drawn now is asked no more once the panel closes or its row goes', async () => {
  for (const how of ['the panel closed', 'the row gone']) {
    const w = installDom(HTML);
    w.t = (k) => k;
    const clock = fakeClock(w);
    const calls = fakeHost(w, { get_file_preview: () => BUSY });
    const scanner = new DupScanner(w);
    const draw = (files) => scanner._showResults({ groups: [{ count: 2, files, size: 3, wasted: 3 }], wastedBytes: 3 }, false);
    draw(['/p/a.png', '/p/b.png']);
    const run = async (ms) => { for (let t = 0; t < ms; t += 100) { await flush(); clock.tick(100); } await flush(); };
    await run(30000);
    const before = calls.filter((c) => c.args.path === '/p/a.png').length;
    assert.ok(before > 5, how + ': asked again after the back-off while open (' + before + ')');
    if (how === 'the panel closed') scanner.hideResults(); else draw(['/p/b.png', '/p/c.png']);
    await run(60000);
    const after = calls.filter((c) => c.args.path === '/p/a.png').length;
    assert.ok(after <= before + 1, how + ': ' + before + ' then ' + after);
    if (how === 'the row gone') {
      assert.ok(calls.filter((c) => c.args.path === '/p/b.png').length > before + 2, 'a row still shown is still asked');
    }
  }
});
