// The start page: history rows, pins and the toggle, size changes between
// scans, snapshots kept for 20 paths, quick actions and outside links.
import { pageState } from '../../../frontend/js/lib/page-state.js';
import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from '../document-support.mjs';
import { fakeHost } from '../host-support.mjs';
import { translateWith } from '../translator-support.mjs';

// The page's translator over the English table.
translateWith('en');

const win = installDom('<!doctype html><html><body><input id="scan-path"><button id="btn-scan">Scan</button>'
  + '<button id="btn-browse">Browse</button><div id="about-overlay"></div>'
  + '<div id="welcome-onboarding"><button id="welcome-close">x</button><a href="#" data-open-url="https://a.example/star" data-i18n="welcome.star">Star</a></div>'
  + '<span id="plain-link" data-open-url="https://a.example/x">x</span>'
  + '<div id="start-history"></div><button id="welcome-scan-btn"></button><button id="welcome-downloads-btn"></button>'
  + '<button id="welcome-browse-btn"></button><button id="welcome-about-btn"></button>'
  + '<div id="welcome-star-rating">★★★★★</div></body></html>');
win.__VANTOREL__ = { invoke: (cmd, args) => globalThis.__fakeInvoke(cmd, args) };
const sp = await import('../../../frontend/js/app/start-page.js');
const { setServices } = await import('../../../frontend/js/lib/page-state.js');
sp.installOutsideLinks(win);

const $ = (id) => win.document.getElementById(id);
const settle = async () => { for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0)); };

// A settings store behind load_settings / save_settings that replaces top-level keys.
function store(initial) {
  const s = { ...initial };
  const calls = fakeHost({
    load_settings: () => JSON.parse(JSON.stringify(s)),
    save_settings: (a) => { Object.assign(s, a.settings); return { success: true }; },
    open_url: { success: true },
  });
  return { s, calls };
}

const rows = () => [...win.document.querySelectorAll('.history-item')].map((r) => r.dataset.path);

test('history: hidden when empty, three rows and a toggle with the count, escaping as text', async () => {
  const history = sp.createStartHistory(win);
  store({ scan_history: 'not a list', scan_history_pinned: {} });
  await history.render();
  assert.equal($('start-history').style.display, 'none');
  assert.equal(rows().length, 0);

  store({ scan_history: ['/a', '/b', '<b>c</b>', '/d'] });
  await history.render();
  assert.equal($('start-history').style.display, '');
  assert.deepEqual(rows(), ['/a', '/b', '<b>c</b>']);
  assert.equal(win.document.querySelectorAll('.history-path')[2].textContent, '<b>c</b>');
  assert.equal(win.document.querySelector('#start-history b'), null);
  assert.equal($('history-toggle').textContent, 'Show more (4)');
  $('history-toggle').click();
  await settle();
  assert.deepEqual(rows(), ['/a', '/b', '<b>c</b>', '/d']);
  assert.equal($('history-toggle').textContent, 'Show less (4)');
  $('history-toggle').click();
  await settle();
});

test('pin, unpin, remove and clear keep both lists in step', async () => {
  const history = sp.createStartHistory(win);
  const { s } = store({ scan_history: ['/a', '/b', '/c'], scan_history_pinned: [] });
  await history.render();
  const pinOf = (p) => win.document.querySelector(`.history-item[data-path="${p}"] .history-pin`);
  pinOf('/c').click();
  await settle();
  assert.deepEqual(s.scan_history_pinned, ['/c']);
  assert.deepEqual(s.scan_history, ['/a', '/b', '/c']);
  assert.deepEqual(rows(), ['/c', '/a', '/b'], 'listed once, first');
  assert.equal(pinOf('/c').textContent, '★');
  assert.ok(pinOf('/c').classList.contains('pinned'));
  pinOf('/c').click();
  await settle();
  assert.deepEqual(rows(), ['/a', '/b', '/c'], 'back at its place');
  pinOf('/b').click();
  await settle();
  win.document.querySelector('.history-item[data-path="/b"] .history-del').click();
  await settle();
  assert.deepEqual(s.scan_history, ['/a', '/c']);
  assert.deepEqual(s.scan_history_pinned, []);
  $('history-clear').click();
  await settle();
  assert.deepEqual([s.scan_history, s.scan_history_pinned], [[], []]);
  assert.equal($('start-history').style.display, 'none');
});

test('a click on a row scans its path', async () => {
  const history = sp.createStartHistory(win);
  store({ scan_history: ['/x/y'] });
  await history.render();
  let clicked = 0;
  $('btn-scan').onclick = () => { clicked++; };
  win.document.querySelector('.history-item .history-path').click();
  assert.equal($('scan-path').value, '/x/y');
  assert.equal(clicked, 1);
  $('btn-scan').onclick = null;
});

test('a row whose name is not UTF-8 shows its stray byte as a code, one that holds U+FFFD its code, and each scans its own path', async () => {
  const history = sp.createStartHistory(win);
  store({ scan_history: ['/m/T\uDCE9l', '/m/T\uFFFDl'] });
  await history.render();
  const shown = [...win.document.querySelectorAll('.history-path')].map((e) => e.textContent);
  assert.deepEqual(shown, ['/m/T\u20390xE9\u203Al', '/m/T\u2039U+FFFD\u203Al']);
  const started = [];
  const { scanBoxPaths } = await import('../../../frontend/js/scan/scan-box.js');
  $('btn-scan').onclick = () => { started.push(scanBoxPaths($('scan-path')).path); };
  for (const e of win.document.querySelectorAll('.history-item .history-path')) e.click();
  $('btn-scan').onclick = null;
  assert.deepEqual(started, ['/m/T\uDCE9l', '/m/T\uFFFDl']);
});

test('size changes: none at the first scan, up, down and equal after that', async () => {
  const history = sp.createStartHistory(win);
  const { s, calls } = store({ scan_history: ['/d'] });
  await history.render();
  await sp.recordScanSnapshot(win, { path: '/d', stats: { total_size: 4096, total_files: 3 } }, 100);
  const first = JSON.parse(JSON.stringify(s.scan_snapshots));
  assert.deepEqual(s.scan_snapshots['/d'], { size: 4096, files: 3, time: 100, prev_size: null, prev_files: null, prev_time: null });
  assert.deepEqual(pageState(win).lastStats, { total_size: 4096, total_files: 3 });
  assert.equal(win.document.querySelector('.history-delta').textContent, '');
  await sp.recordScanSnapshot(win, { path: '/d', stats: { total_size: 5120, total_files: 4 } }, 200);
  assert.equal(win.document.querySelector('.history-delta').textContent, ' · ▲ +1.00 KB');
  assert.equal(win.document.querySelector('.history-delta').title, 'Change since previous scan');
  assert.deepEqual(s.scan_snapshots['/d'], { size: 5120, files: 4, time: 200, prev_size: 4096, prev_files: 3, prev_time: 100 });
  // Saved with the snapshots it was made from, so the back end keeps what another window recorded meanwhile.
  assert.deepEqual(calls.filter((c) => c.cmd === 'save_settings').at(-1).args.base, { scan_snapshots: first });
  assert.equal(sp.formatSnapshotDelta({ size: 10, prev_size: 10 }), ' · =');
  assert.equal(sp.formatSnapshotDelta({ size: 0, prev_size: 2048 }), ' · ▼ −2.00 KB');
  assert.equal(sp.formatSnapshotDelta({ size: 10, prev_size: null }), '');
  assert.equal(sp.formatSnapshotDelta(undefined), '');
  await sp.recordScanSnapshot(win, { stats: {} }, 300);
  assert.equal(Object.keys(s.scan_snapshots).length, 1, 'an event without a path records nothing');
  for (const termination of ['cancelled', 'timed_out', 'interrupted']) {
    await sp.recordScanSnapshot(win, { path: '/d', stats: { total_size: 1, total_files: 1, termination } }, 400);
    assert.equal(s.scan_snapshots['/d'].time, 200, termination + ' scans are no snapshot');
  }
  await sp.recordScanSnapshot(win, { path: '/d', stats: { total_size: 5120, total_files: 4, termination: 'completed' } }, 500);
  assert.equal(s.scan_snapshots['/d'].time, 500);
});

test('snapshots keep the 20 newest paths; a wrong stored type counts as none', async () => {
  const { s } = store({ scan_snapshots: [] });
  for (let i = 0; i < 21; i++) await sp.recordScanSnapshot(win, { path: '/p' + i, stats: { total_size: i } }, 1000 + i);
  assert.equal(Object.keys(s.scan_snapshots).length, 20);
  assert.ok(!('/p0' in s.scan_snapshots));
  assert.ok('/p20' in s.scan_snapshots);
  const old = sp.nextSnapshots({ a: { time: 5 }, b: {} }, 'c', {}, 9);
  assert.deepEqual(Object.keys(old).sort(), ['a', 'b', 'c']);
});

test('quick actions: home and the desktop\'s download folder, and the scan box left alone when unknown', async () => {
  assert.equal(sp.homeFrom('{"data":"/h"}'), '/h');
  assert.equal(sp.homeFrom({ path: '/p' }), '/p');

  store({});
  sp.initStartPage(win, sp.createStartHistory(win));
  let scans = 0;
  $('btn-scan').onclick = () => { scans++; };
  fakeHost({ get_home_dir: '/home/me', get_downloads_dir: '/home/me/Téléchargements', load_settings: {} });
  $('welcome-downloads-btn').click();
  await settle();
  assert.equal($('scan-path').value, '/home/me/Téléchargements');
  // "Start scan" scans the typed path; an empty box scans the home.
  for (const [typed, want] of [['/srv/data', '/srv/data'], ['  ', '/home/me']]) {
    $('scan-path').value = typed;
    $('welcome-scan-btn').click();
    await settle();
    assert.equal($('scan-path').value, want, JSON.stringify(typed));
  }
  assert.equal(scans, 3);
  $('welcome-about-btn').click();
  assert.ok($('about-overlay').classList.contains('active'));
  $('btn-scan').onclick = null;
});

// Scan Downloads takes the Tools menu's road: without a Downloads folder it
// says so, in the user's language, and scans nothing, whatever the box holds.
test('Scan Downloads without a Downloads folder says so and scans nothing', async () => {
  const { NO_DOWNLOADS_FOLDER } = await import('../../../frontend/js/tools/downloads/model.js');
  const toasts = [];
  setServices(win, { showToast: (text, kind) => toasts.push([text, kind]) });
  let scans = 0;
  $('btn-scan').onclick = () => { scans++; };
  const cases = [
    ['the desktop names the home folder', { success: false, error: NO_DOWNLOADS_FOLDER },
      "There is no Downloads folder: your desktop's download folder is set to your home folder or to the root, which is not cleaned."],
    ['the folder is not there', { success: false, error: 'Downloads folder not found' },
      'There is no Downloads folder: the folder your desktop names for downloads does not exist.'],
    ['the call fails', () => Promise.reject(new Error('bridge gone')), 'Error: bridge gone'],
  ];
  for (const [name, reply, shown] of cases) {
    fakeHost({ get_downloads_dir: reply, load_settings: {} });
    $('scan-path').value = '/home/me/Projects';
    toasts.length = 0;
    $('welcome-downloads-btn').click();
    await settle();
    assert.deepEqual(toasts, [[shown, 'error']], name);
    assert.equal($('scan-path').value, '/home/me/Projects', name);
    assert.equal(scans, 0, name);
  }
  $('btn-scan').onclick = null;
});

test('outside links open through open_url; the banner closes for good and takes stored addresses', async () => {
  const { s, calls } = store({ welcome_star_url: 'https://b.example/mine' });
  sp.installOnboarding(win, s);
  assert.equal(win.document.querySelector('[data-i18n="welcome.star"]').getAttribute('data-open-url'), 'https://b.example/mine');
  assert.equal($('plain-link').getAttribute('role'), 'link');
  assert.equal($('plain-link').getAttribute('tabindex'), '0');
  const ev = new win.MouseEvent('click', { bubbles: true, cancelable: true });
  win.document.querySelector('[data-i18n="welcome.star"]').dispatchEvent(ev);
  assert.ok(ev.defaultPrevented);
  $('plain-link').dispatchEvent(new win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  assert.deepEqual(calls.filter((c) => c.cmd === 'open_url').map((c) => c.args.url), ['https://b.example/mine', 'https://a.example/x']);
  $('welcome-close').click();
  await settle();
  assert.equal(s.welcome_dismissed, true);
  assert.ok($('welcome-onboarding').classList.contains('hidden'));
});

test('an outside link that no program opens says so; one that opened says nothing', async () => {
  const toasts = [];
  setServices(win, { showToast: (text, kind) => toasts.push([text, kind]) });
  const refuse = ({ url }) => ({ success: false, error: 'No program to open ' + url });
  const cases = [
    ['a link', refuse, () => $('plain-link').click(), [['Failed: No program to open https://a.example/x', 'error']]],
    ['the rating star', refuse, () => $('welcome-star-rating').click(),
      [['Failed: No program to open https://vantorel.example.org/store', 'error']]],
    ['a bridge that failed', () => Promise.reject(new Error('bridge gone')), () => $('plain-link').click(), [['Failed: bridge gone', 'error']]],
    ['an address that opened', { success: true }, () => $('plain-link').click(), []],
  ];
  // A fresh star, so only this start page's wiring answers its click.
  $('welcome-star-rating').replaceWith($('welcome-star-rating').cloneNode(true));
  sp.initStartPage(win, { render: () => {} });
  for (const [name, reply, act, want] of cases) {
    toasts.length = 0;
    fakeHost({ open_url: reply, load_settings: {}, save_settings: { success: true } });
    act();
    await settle();
    assert.deepEqual(toasts, want, name);
  }
});
