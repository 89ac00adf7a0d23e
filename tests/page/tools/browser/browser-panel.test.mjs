// The browser cleaner panel against a scripted host.
import test from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { useWindow } from '../../../../frontend/js/host/host.js';
import { servicesThroughWindow, translateWith } from '../../translator-support.mjs';

translateWith('en');

const dom = new JSDOM('<!doctype html><html><body></body></html>', { pretendToBeVisual: true });
const w = dom.window;
globalThis.window = w;
useWindow(w);
// This file's window.showToast and dialogs are the page's services.
servicesThroughWindow();
globalThis.document = w.document;
const doc = w.document;

const { openBrowserCleaner } = await import('../../../../frontend/js/tools/browser/browser-panel.js');
const { browsersFrom, browserRow, cleaningPlan, emojiFor, freedOf } = await import('../../../../frontend/js/tools/browser/browser-model.js');

const settle = async (n = 6) => { for (let i = 0; i < n; i += 1) await new Promise((r) => setTimeout(r, 0)); };

let calls;
let confirms;
let toasts;
function host(replies) {
  calls = [];
  confirms = [];
  toasts = [];
  w.__VANTOREL__ = {
    invoke: (cmd, args) => {
      calls.push({ cmd, args });
      const r = replies[cmd];
      if (typeof r === 'function') return r(args);
      if (r === undefined) return Promise.reject(new Error('unexpected command ' + cmd));
      return r;
    },
  };
  w.confirmDialog = async (text) => { confirms.push(text); return true; };
  w.showToast = (text, kind) => toasts.push([text, kind]);
}

const chrome = {
  name: 'Google Chrome', kind: 'chrome', exe: '/usr/bin/google-chrome', cookie_size: 1024, cache_size: 2048,
  total_size: 3072, cookie_paths: ['/h/c/Default/Cookies'], cache_paths: ['/h/k/Default/Cache', '/h/c/Default/GPUCache'],
  profiles: ['Default', 'Profile 1'],
};
const firefox = {
  name: 'Firefox', kind: 'firefox', exe: null, cookie_size: 10, cache_size: 20, cookie_paths: ['/h/f/<b>x/cookies.sqlite'],
  cache_paths: ['/k/f/<b>x/cache2'], profiles: ['<b>x'],
};
const part = (name, which) => doc.querySelector(`.browser-check[data-name="${name}"][data-part="${which}"]`);

test('rows show names, sizes, counts, tooltips and profile choices as text', async () => {
  host({ list_browser_data: [chrome, firefox], get_browser_icon: 'data:image/png;base64,QUJD' });
  openBrowserCleaner(w);
  await settle();
  assert.equal(doc.getElementById('browser-status').textContent,
    '2 browser(s) detected. Select browsers to clean their cookies and cache.');
  assert.equal(doc.getElementById('browser-title').textContent, '🧹 Browser Cleaner');
  const rows = [...doc.querySelectorAll('.browser-row:not(.browser-row-head)')];
  assert.deepEqual(rows.map((r) => r.dataset.name), ['Google Chrome', 'Firefox']);
  assert.equal(rows[0].title, '/h/c/Default/Cookies\n/h/k/Default/Cache\n/h/c/Default/GPUCache');
  assert.equal(rows[0].querySelector('.browser-total').textContent, '3.00 KB');
  assert.deepEqual([...rows[0].querySelectorAll('.browser-fcount')].map((n) => n.textContent), [' · 1', ' · 2']);
  assert.deepEqual([...rows[0].querySelectorAll('.browser-profile option')].map((o) => [o.value, o.textContent]),
    [['', 'All profiles'], ['Default', 'Default'], ['Profile 1', 'Profile 1']]);
  // One profile: no choice. Missing total: the sum of the two sizes.
  assert.equal(rows[1].querySelector('.browser-profile'), null);
  assert.equal(rows[1].querySelector('.browser-total').textContent, '30 B');
  assert.equal(rows[1].title, '/h/f/<b>x/cookies.sqlite\n/k/f/<b>x/cache2');
  assert.equal(doc.querySelectorAll('#browser-list b').length, 0);
  // Chrome's icon replaced its emoji; Firefox has no program and keeps its own.
  assert.deepEqual(calls.filter((c) => c.cmd === 'get_browser_icon').map((c) => c.args), [{ exe: '/usr/bin/google-chrome' }]);
  assert.equal(rows[0].querySelector('img.browser-icon').hidden, false);
  assert.equal(rows[0].querySelector('.browser-emoji').hidden, true);
  assert.equal(rows[1].querySelector('.browser-emoji').textContent, '🦊');
  assert.equal(doc.getElementById('browser-clean').disabled, false);
});

// A profile shows by the name the user gave it; the choice sends its folder.
test('profiles show their names and send their folders', async () => {
  const named = { ...firefox, name: 'Firefox', profiles: ['abcd1234.default-release', 'efgh.work'], profile_names: ['default-release', 'Work <b>'] };
  host({ list_browser_data: [named], get_browser_icon: 'x', clean_browser: { freed: 1, name: 'Firefox' } });
  openBrowserCleaner(w);
  await settle();
  const choice = doc.querySelector('.browser-profile[data-name="Firefox"]');
  assert.deepEqual([...choice.options].map((o) => [o.value, o.textContent]),
    [['', 'All profiles'], ['abcd1234.default-release', 'default-release'], ['efgh.work', 'Work <b>']]);
  choice.value = 'efgh.work';
  part('Firefox', 'cookies').checked = true;
  doc.getElementById('browser-clean').click();
  await settle();
  assert.match(confirms[0], /• Firefox \(Work <b>\): Cookies/);
  assert.deepEqual(calls.filter((c) => c.cmd === 'clean_browser').map((c) => c.args.profile), ['efgh.work']);
  // A listing without names shows the folders.
  assert.deepEqual(browserRow({ profiles: ['a.b'] }).profileNames, ['a.b']);
  doc.getElementById('browser-close').click();
});

test('the selection buttons and row boxes tick the part boxes', async () => {
  host({ list_browser_data: [chrome, firefox], get_browser_icon: 'x' });
  openBrowserCleaner(w);
  await settle();
  const state = () => [...doc.querySelectorAll('.browser-check')].map((b) => (b.checked ? 1 : 0));
  doc.getElementById('browser-select-caches').click();
  assert.deepEqual(state(), [0, 1, 0, 1]);
  doc.getElementById('browser-select-cookies').click();
  assert.deepEqual(state(), [1, 1, 1, 1]);
  doc.getElementById('browser-select-none').click();
  assert.deepEqual(state(), [0, 0, 0, 0]);
  const rowBox = doc.querySelector('.browser-row[data-name="Firefox"] .browser-row-check');
  rowBox.checked = true;
  rowBox.dispatchEvent(new w.Event('change'));
  assert.deepEqual(state(), [0, 0, 1, 1]);
  doc.getElementById('browser-select-all').click();
  assert.deepEqual(state(), [1, 1, 1, 1]);
  assert.equal(doc.querySelector('.browser-row[data-name="Google Chrome"] .browser-row-check').checked, false);
});

test('cleaning sends each browser its parts and profile, then reports and reloads', async () => {
  host({
    list_browser_data: [chrome, firefox],
    get_browser_icon: 'data:image/png;base64,QUJD',
    clean_browser: (args) => (args.name === 'Firefox'
      ? { success: false, error: 'Firefox is running. Close it and try again.' }
      : { freed: 2048, name: args.name }),
  });
  openBrowserCleaner(w);
  await settle();
  doc.querySelector('.browser-profile[data-name="Google Chrome"]').value = 'Profile 1';
  part('Google Chrome', 'cookies').checked = true;
  part('Firefox', 'cache').checked = true;
  part('Firefox', 'cookies').checked = true;
  doc.getElementById('browser-clean').click();
  await settle();
  assert.deepEqual(confirms, ['Clean 3 selection(s) in 2 browser(s)?\n\n• Google Chrome (Profile 1): Cookies\n'
    + '• Firefox (All profiles): Cookies, Cache\n\nCleaning cookies will sign you out of websites in those browsers.']);
  assert.deepEqual(calls.filter((c) => c.cmd === 'clean_browser').map((c) => c.args), [
    { name: 'Google Chrome', cookies: true, cache: false, profile: 'Profile 1' },
    { name: 'Firefox', cookies: true, cache: true, profile: null },
  ]);
  assert.deepEqual(toasts, [['Cleaned 1 browser(s), 1 failed. Freed 2.00 KB.\nFirefox: Firefox is running. Close it and try again.', 'warning']]);
  assert.equal(calls.filter((c) => c.cmd === 'list_browser_data').length, 2);
  // The reload found the icon in the panel's table: no second request.
  assert.equal(calls.filter((c) => c.cmd === 'get_browser_icon').length, 1);
});

// Only cookies sign the user out of websites: a cache-only clean asks
// without that warning.
test('only cache boxes ask without the sign-out warning; a success toasts the total', async () => {
  host({ list_browser_data: [chrome, firefox], get_browser_icon: 'x', clean_browser: { freed: 1024, name: 'x' } });
  openBrowserCleaner(w);
  await settle();
  doc.getElementById('browser-select-caches').click();
  doc.getElementById('browser-clean').click();
  await settle();
  assert.deepEqual(confirms, ['Clean 2 selection(s) in 2 browser(s)?\n\n• Google Chrome (All profiles): Cache\n'
    + '• Firefox (All profiles): Cache']);
  assert.deepEqual(toasts, [['Cleaned 2 browser(s). Freed 2.00 KB.', 'success']]);
});

test('nothing ticked, or a declined question, cleans nothing', async () => {
  host({ list_browser_data: [chrome], get_browser_icon: 'x', clean_browser: { freed: 1 } });
  openBrowserCleaner(w);
  await settle();
  doc.getElementById('browser-clean').click();
  await settle();
  assert.equal(doc.getElementById('browser-status').textContent, 'Nothing selected. Tick the cookies/cache boxes you want to clean.');
  w.confirmDialog = async () => false;
  doc.getElementById('browser-select-all').click();
  doc.getElementById('browser-clean').click();
  await settle();
  assert.equal(calls.filter((c) => c.cmd === 'clean_browser').length, 0);
});

test('a failed listing shows the error and keeps the list with cleaning disabled', async () => {
  let answer = [chrome];
  host({ list_browser_data: () => answer, get_browser_icon: 'x' });
  openBrowserCleaner(w);
  await settle();
  answer = { success: false, error: 'Browser scan failed: task 3 panicked' };
  doc.getElementById('browser-refresh').click();
  await settle();
  const status = doc.getElementById('browser-status');
  assert.equal(status.className, 'smart-status err');
  assert.equal(status.textContent, 'Error: Browser scan failed: task 3 panicked');
  assert.equal(doc.querySelectorAll('.browser-row[data-name="Google Chrome"]').length, 1);
  assert.equal(doc.getElementById('browser-clean').disabled, true);
  answer = [];
  doc.getElementById('browser-refresh').click();
  await settle();
  assert.equal(doc.getElementById('browser-list').textContent, 'No installed browsers with cookies/cache found.');
  assert.equal(doc.getElementById('browser-clean').disabled, true);
});

test('Escape closes the panel; a second opening fetches the icons again', async () => {
  host({ list_browser_data: [chrome], get_browser_icon: 'data:image/png;base64,QUJD' });
  openBrowserCleaner(w);
  await settle();
  doc.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(doc.getElementById('browser-overlay'), null);
  openBrowserCleaner(w);
  openBrowserCleaner(w);
  await settle();
  assert.equal(doc.querySelectorAll('#browser-overlay').length, 1);
  assert.ok(calls.filter((c) => c.cmd === 'get_browser_icon').length >= 2);
  doc.getElementById('browser-close').click();
  assert.equal(doc.getElementById('browser-overlay'), null);
});

test('model: listing shapes, rows, plans and emoji', () => {
  for (const [answer, n] of [[[chrome], 1], [{ data: [chrome] }, 1], [{ data: 5 }, 0], [null, 0]]) assert.equal(browsersFrom(answer).length, n);
  const row = browserRow({ name: 'X', cookie_size: 3, cache_size: 4 });
  assert.deepEqual([row.total, row.exe, row.profiles], [7, '', []]);
  const { plan, parts } = cleaningPlan([['A', 'cache'], ['B', 'cookies'], ['A', 'cookies']], (n) => (n === 'A' ? '' : 'P'));
  assert.equal(parts, 3);
  assert.deepEqual(plan, [{ name: 'A', cookies: true, cache: true, profile: null }, { name: 'B', cookies: true, cache: false, profile: 'P' }]);
  assert.deepEqual([emojiFor('Opera GX'), emojiFor('Unknown'), emojiFor('toString')], ['🎮', '🌐', '🌐']);
  assert.deepEqual([freedOf({ freed: 5 }), freedOf({ data: { freed: 6 } }), freedOf({}), freedOf(null)], [5, 6, 0, 0]);
});

test('a running browser is flagged as soon as the list loads', async () => {
  host({ list_browser_data: [{ ...chrome, running: true }, { ...firefox, running: false }], get_browser_icon: 'x' });
  openBrowserCleaner(w);
  await settle();
  const flag = (name) => doc.querySelector(`.browser-row[data-name="${name}"] .browser-running`);
  assert.equal(flag('Google Chrome').textContent, 'Running: close it before cleaning');
  assert.equal(flag('Firefox'), null);
  assert.equal(calls.filter((c) => c.cmd === 'clean_browser').length, 0);
});

// The back end lists only browsers that hold bytes; one cleaned to nothing
// stays in the panel with its new size instead of vanishing.
test('cleaned browsers stay listed with their new sizes', async () => {
  let answer = [chrome, firefox];
  host({ list_browser_data: () => answer, get_browser_icon: 'x', clean_browser: { freed: 30, name: 'x' } });
  openBrowserCleaner(w);
  await settle();
  answer = [{ ...chrome, cookie_size: 0, total_size: 2048, cookie_paths: [] }];
  part('Firefox', 'cookies').checked = true;
  part('Firefox', 'cache').checked = true;
  part('Google Chrome', 'cookies').checked = true;
  doc.getElementById('browser-clean').click();
  await settle();
  const totals = () => [...doc.querySelectorAll('.browser-row:not(.browser-row-head)')]
    .map((r) => [r.dataset.name, r.querySelector('.browser-total').textContent]);
  assert.deepEqual(totals(), [['Google Chrome', '2.00 KB'], ['Firefox', '0 B']]);
  doc.getElementById('browser-refresh').click();
  await settle();
  assert.deepEqual(totals(), [['Google Chrome', '2.00 KB'], ['Firefox', '0 B']], 'for the life of the panel');
});

// An icon the back end could not draw now is no answer about the browser:
// its emoji stands in while it is asked again with the pictures' back-off,
// and a panel closed meanwhile asks no more.
test('an icon the decoders could not draw now is asked again while the panel is open', async () => {
  const saved = { setTimeout: w.setTimeout, clearTimeout: w.clearTimeout, setInterval: w.setInterval, clearInterval: w.clearInterval, requestAnimationFrame: w.requestAnimationFrame };
  const { fakeClock } = await import('../../document-support.mjs');
  const clock = fakeClock(w);
  try {
    const ICON = 'data:image/png;base64,QUJD';
    const brave = { ...chrome, name: 'Brave', exe: '/usr/bin/brave' };
    const answers = {
      '/usr/bin/google-chrome': [{ success: false, error: 'busy' }, { success: false, error: 'picture decoder could not start' }, ICON],
    };
    const busy = { success: false, error: 'busy' };
    host({ list_browser_data: [chrome, brave], get_browser_icon: ({ exe }) => (answers[exe] ? answers[exe].shift() : busy) });
    openBrowserCleaner(w);
    const icon = (name) => {
      const row = [...doc.querySelectorAll('.browser-row')].find((r) => r.textContent.includes(name));
      return row.querySelector('img.browser-icon').hidden ? 'emoji' : row.querySelector('img.browser-icon').getAttribute('src');
    };
    await settle();
    assert.deepEqual([icon('Google Chrome'), icon('Brave')], ['emoji', 'emoji'], 'the emoji while the icon is asked again');
    for (let i = 0; i < 20; i++) {
      clock.tick(100);
      await settle();
    }
    assert.deepEqual([icon('Google Chrome'), icon('Brave')], [ICON, 'emoji']);
    const asked = (exe) => calls.filter((c) => c.cmd === 'get_browser_icon' && c.args.exe === exe).length;
    assert.equal(asked('/usr/bin/google-chrome'), 3);
    // Brave, busy at 0, 0.5 and 1.5 s, is due again at 3.5 s: the panel
    // closes first.
    assert.equal(asked('/usr/bin/brave'), 3);
    doc.getElementById('browser-close').click();
    for (let i = 0; i < 100; i++) {
      clock.tick(100);
      await settle();
    }
    assert.equal(asked('/usr/bin/brave'), 3);
  } finally {
    Object.assign(w, saved);
  }
});

// jsdom lays nothing out: a figure is given the widths the window would
// measure, its text's and its box's, as a narrow panel draws it.
const measured = (cell, textWidth, boxWidth) => {
  Object.defineProperty(cell, 'scrollWidth', { value: textWidth, configurable: true });
  Object.defineProperty(cell, 'clientWidth', { value: boxWidth, configurable: true });
};

test('a size its column cuts ends in an ellipsis within its column and shows whole under the pointer', async () => {
  host({ list_browser_data: [chrome, firefox], get_browser_icon: 'data:image/png;base64,QUJD' });
  openBrowserCleaner(w);
  await settle();
  const row = doc.querySelector('.browser-row[data-name="Google Chrome"]');
  // The cookies' and the cache's figures (size and file count) and the total.
  const cells = [...row.querySelectorAll('.browser-part .figure-cell'), row.querySelector('.browser-total')];
  assert.deepEqual(cells.map((c) => c.textContent), ['1.00 KB · 1', '2.00 KB · 2', '3.00 KB']);
  for (const cell of cells) assert.ok(cell.classList.contains('figure-cell'), cell.className);
  // Each figure sits in its own box, never beside its check box in one text.
  assert.ok(cells.slice(0, 2).every((c) => c.previousElementSibling?.classList.contains('browser-check')));
  const cases = [['cut', 120, 40, (c) => c.textContent], ['as wide as its box', 40, 40, () => null], ['narrower', 20, 80, () => null]];
  for (const [what, text, box, tip] of cases) {
    for (const cell of cells) {
      measured(cell, text, box);
      cell.dispatchEvent(new w.MouseEvent('mouseover', { bubbles: true }));
      assert.equal(cell.getAttribute('title'), tip(cell), `${cell.className}: ${what}`);
    }
  }
  // Over the check box, the part's own tooltip still tells what a tick cleans.
  assert.equal(row.querySelector('.browser-part').title, 'Clean cookies for Google Chrome');
});

// Past the back-off an icon is asked again slowly while the panel is open:
// decoders held for long (25 s) still end in the browser's own icon.
test('an icon held busy past the back-off is drawn once the decoders answer, the panel still open', async () => {
  const saved = { setTimeout: w.setTimeout, clearTimeout: w.clearTimeout, setInterval: w.setInterval, clearInterval: w.clearInterval, requestAnimationFrame: w.requestAnimationFrame };
  const { fakeClock } = await import('../../document-support.mjs');
  const clock = fakeClock(w);
  try {
    const ICON = 'data:image/png;base64,QUJD';
    let now = 0;
    const asks = [];
    host({ list_browser_data: [chrome], get_browser_icon: () => { asks.push(now); return now < 25000 ? { success: false, error: 'busy' } : ICON; } });
    openBrowserCleaner(w);
    const icon = () => {
      const img = doc.querySelector('.browser-row img.browser-icon');
      return img.hidden ? 'emoji' : img.getAttribute('src');
    };
    for (let ms = 0; ms < 40000; ms += 100) {
      await settle();
      clock.tick(100);
      now += 100;
    }
    await settle();
    assert.equal(icon(), ICON);
    assert.deepEqual(asks.slice(0, 5), [0, 500, 1500, 3500, 7500], 'the back-off first');
    assert.ok(asks.length > 5 && asks.at(-1) >= 25000 && asks.slice(5).every((t, i) => t - asks[4 + i] >= 5000), 'then slowly: ' + JSON.stringify(asks));
    doc.getElementById('browser-close').click();
  } finally {
    Object.assign(w, saved);
  }
});
