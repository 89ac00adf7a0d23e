// The About box: tabs and closing, the version, the update line and the
// release list fetched once from its one address.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from '../document-support.mjs';
import { fakeHost } from '../host-support.mjs';
import { VERSION } from '../../../tools/version.mjs';
import { servicesThroughWindow, translateWith } from '../translator-support.mjs';

// The page's translator over the English table.
translateWith('en');

// This file's window.showToast and dialogs are the page's services.
servicesThroughWindow();

const win = installDom('<!doctype html><html><body><p class="welcome-subtitle">Sub</p>'
  + '<div id="about-overlay" class="about-overlay"><div class="about-card"><span id="about-version-num">' + VERSION + '</span>'
  + '<img id="about-logo-img">'
  + '<button class="about-tab active" data-tab="about">A</button><button class="about-tab" data-tab="changelog">C</button>'
  + '<button class="about-tab" data-tab="credits">Cr</button>'
  + '<div id="about-tab-about" class="about-pane"><div id="about-update-check" data-store="true">Check</div></div>'
  + '<div id="about-tab-changelog" class="about-pane" hidden><div><b>v–</b><ul><li>built-in</li></ul></div></div>'
  + '<div id="about-tab-credits" class="about-pane" hidden></div>'
  + '<button id="btn-about-close">Done</button><button id="btn-about-close-x">x</button></div></div></body></html>');
win.__VANTOREL__ = { invoke: (cmd, args) => globalThis.__fakeInvoke(cmd, args) };
win.app = { storeUrl: () => 'https://vantorel.example.org/store' };
const about = await import('../../../frontend/js/app/about.js');
const { publishPageState, publishGlobals } = await import('../../../frontend/js/app/publish.js');
publishPageState(win);
publishGlobals(win, { __checkUpdate: about.makeCheckUpdate(win) });
const $ = (id) => win.document.getElementById(id);

const answer = (body, { ok = true, status = 200 } = {}) => ({ ok, status, headers: { get: () => null }, text: async () => body });
function fakeFetch(respond) {
  const calls = [];
  const fn = (url, init) => { calls.push({ url, init }); return respond(url, init); };
  return { fn, calls };
}
const builtIn = () => $('about-tab-changelog').textContent.includes('built-in');

test('tabs switch, the box closes, the version spreads', async () => {
  const { fn } = fakeFetch(() => Promise.reject(new Error('offline')));
  await about.initAbout(win, { fetchFn: fn });
  assert.equal($('about-tab-changelog').querySelector('b').textContent, `v${VERSION}`);
  assert.equal(win.document.querySelector('.welcome-version').textContent, `v${VERSION}`);
  // The version stands on its own line below the subtitle: nothing before it.
  const after = win.document.querySelector('.welcome-subtitle').nextSibling;
  assert.equal(after, win.document.querySelector('.welcome-version'));
  win.document.querySelector('.about-tab[data-tab="changelog"]').click();
  assert.equal($('about-tab-changelog').hidden, false);
  assert.equal($('about-tab-about').style.display, 'none');
  assert.ok(win.document.querySelector('.about-tab[data-tab="changelog"]').classList.contains('active'));
  assert.ok(!win.document.querySelector('.about-tab[data-tab="about"]').classList.contains('active'));
  // (Escape closes it through the page's focus hold: see app-boot.test.mjs.)
  for (const close of [() => $('btn-about-close').click(), () => $('btn-about-close-x').click(),
    () => $('about-overlay').dispatchEvent(new win.MouseEvent('click', { bubbles: true }))]) {
    $('about-overlay').classList.add('active');
    close();
    assert.ok(!$('about-overlay').classList.contains('active'));
  }
  assert.ok(builtIn(), 'a failed fetch keeps the built-in list');
});

test('the release list: one request to the one address, in order, texts as text', async () => {
  const releases = [
    { tag_name: 'v1.0.51', published_at: '2026-01-05T10:00:00Z', body: 'Fixes\n<img src=x onerror=alert(1)>' },
    { tag_name: 'v1.0.50', body: 'No date' },
    { tag_name: 7, published_at: null, body: { html: 1 } },
  ];
  const { fn, calls } = fakeFetch(async () => answer(JSON.stringify(releases)));
  assert.deepEqual(await about.fetchReleases(win, fn), releases);
  assert.equal(calls.length, 1);
  assert.equal(calls[0].url, about.RELEASES_URL);
  assert.ok(about.RELEASES_URL.startsWith('https://api.github.com/'));
  assert.equal(calls[0].init.credentials, 'omit');
  assert.ok(calls[0].init.signal);
  about.renderReleases(win, releases);
  const blocks = [...win.document.querySelectorAll('.about-release')];
  assert.deepEqual(blocks.map((b) => b.querySelector('b').textContent), ['v1.0.51', 'v1.0.50', '']);
  assert.equal(blocks[0].querySelector('span').textContent, '2026-01-05');
  assert.equal(blocks[1].querySelector('span'), null);
  assert.equal(blocks[0].querySelector('.about-release-body').textContent, 'Fixes\n<img src=x onerror=alert(1)>');
  assert.equal(win.document.querySelector('#about-tab-changelog img'), null);
  assert.equal(blocks[2].querySelector('.about-release-body').textContent, '');
});

test('not a list, an empty list, an error status, an oversized answer or a time-out keep the built-in list', async () => {
  const oversized = 'x'.repeat(about.MAX_ANSWER_BYTES + 1);
  for (const [what, respond] of [
    ['object', async () => answer('{"message":"rate limited"}')],
    ['empty', async () => answer('[]')],
    ['status', async () => answer('[{"tag_name":"x"}]', { ok: false, status: 403 })],
    ['oversized', async () => answer(oversized)],
    ['declared size', async () => ({ ok: true, headers: { get: () => String(2 * about.MAX_ANSWER_BYTES) }, text: async () => '[{}]' })],
  ]) {
    assert.equal(await about.fetchReleases(win, fakeFetch(respond).fn), null, what);
  }
  // A request that never answers is aborted at the time-out.
  const realSetTimeout = win.setTimeout;
  win.setTimeout = (fn, ms) => realSetTimeout(fn, ms === about.FETCH_TIMEOUT_MS ? 1 : ms);
  try {
    const hang = fakeFetch((url, init) => new Promise((_, reject) => init.signal.addEventListener('abort', () => reject(new Error('aborted')))));
    assert.equal(await about.fetchReleases(win, hang.fn), null);
  } finally {
    win.setTimeout = realSetTimeout;
  }
});

test('the update check counts its calls and opens the download page, or says it could not', async () => {
  const toasts = [];
  win.showToast = (text, kind) => toasts.push({ text, kind });
  const before = win.__checkUpdateId;
  const calls = fakeHost({ open_url: { success: true } });
  await win.__checkUpdate();
  assert.equal(win.__checkUpdateId, before + 1);
  assert.deepEqual(calls, [{ cmd: 'open_url', args: { url: 'https://vantorel.example.org/store' } }]);
  assert.equal(toasts.length, 0);
  fakeHost({ open_url: () => Promise.reject(new Error('Command not available')) });
  $('about-update-check').click();
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(win.__checkUpdateId, before + 2);
  assert.deepEqual(toasts, [{ text: 'Could not open the download page: Command not available', kind: 'error' }]);
});

test('offline, the built-in notes carry the version that arrives after the box is wired', async () => {
  for (const [label, answer, heading] of [
    ['version answered late', Promise.resolve({ version: VERSION }), 'v' + VERSION],
    ['no version at all', Promise.reject(new Error('no app info')), null],
  ]) {
    const pane = $('about-tab-changelog');
    pane.innerHTML = '<div><b hidden></b><ul><li>built-in</li></ul></div>';
    $('about-version-num').textContent = '';
    for (const e of win.document.querySelectorAll('.welcome-version')) e.remove();
    const { fn } = fakeFetch(() => Promise.reject(new Error('offline')));
    await about.initAbout(win, { fetchFn: fn });
    await about.showVersion(win, answer);
    const b = pane.querySelector('b');
    assert.equal(b.hidden ? null : b.textContent, heading, label);
    assert.ok(!pane.textContent.includes('v–'), label);
    assert.ok(builtIn(), label);
  }
});

test('an update check that no program could open says so with the desktop\'s reason', async () => {
  const toasts = [];
  win.showToast = (text, kind) => toasts.push({ text, kind });
  fakeHost({ open_url: ({ url }) => ({ success: false, error: 'No program to open ' + url }) });
  await win.__checkUpdate();
  assert.deepEqual(toasts, [{ text: 'Could not open the download page: No program to open https://vantorel.example.org/store', kind: 'error' }]);
});
