// Settings: the time-out rule, the preferences dialog (opening, checking,
// saving, applying), the first-run tip, the basic shortcuts and the memory bar.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeHost, flush, key, fakeClock } from './document-support.mjs';
import { translateThroughWindow, servicesThroughWindow, englishFor } from './translator-support.mjs';

// This file's fakes of window.t / window.__, window.showToast and the
// dialogs are the page's translator and services.
translateThroughWindow();
servicesThroughWindow();

const { scanTimeoutSeconds, minSizeSelectValue, diagramThemeName, followStoredChanges } = await import('../../frontend/js/host/settings-store.js');
const { initSettings, timeoutFromField, scheduleToStore, presetPaths } = await import('../../frontend/js/ui/settings-dialog.js');
const { scanBoxPath, putScanPath } = await import('../../frontend/js/scan/scan-box.js');
const { installToasts } = await import('../../frontend/js/ui/toast.js');
const { publishServices, publishApp } = await import('../../frontend/js/app/publish.js');
const { memoryView, installMemoryBar, REFRESH_MS, IDLE_AFTER_MS, IDLE_REFRESH_MS } = await import('../../frontend/js/ui/memory-bar.js');

test('a stored time-out counts only as a whole number of seconds within 0..3600', () => {
  const cases = [[120, 120], [0, 0], [3600, 3600], [3601, 120], [-1, 120], [2.5, 120], ['120', 120], ['300', 120],
    [5000, 120], [null, 120], [undefined, 120], [true, 120], [45, 45]];
  for (const [input, expected] of cases) assert.equal(scanTimeoutSeconds(input), expected, String(input));
});

test('the time-out field blocks a save unless it holds a whole number within 0..3600', () => {
  const cases = [['0', 0], ['120', 120], ['3600', 3600], ['3601', null], ['-1', null], ['2.5', null], ['', null], [' ', null]];
  for (const [input, expected] of cases) assert.equal(timeoutFromField(input), expected, JSON.stringify(input));
});

test('other stored values read as the page uses them', () => {
  assert.equal(minSizeSelectValue(5000), '0');
  assert.equal(minSizeSelectValue(104857600), '104857600');
  assert.equal(diagramThemeName('ice'), 'ice');
  assert.equal(diagramThemeName('neon'), 'fairy');
  assert.deepEqual(scheduleToStore(true, 'weekly', '  /data ', { last_run: 1700000000000, path: 'old' }),
    { enabled: true, frequency: 'weekly', path: '/data', last_run: 1700000000000 });
  assert.deepEqual(scheduleToStore(false, 'hourly', '', {}), { enabled: false, frequency: 'daily', path: '' });
  assert.deepEqual(presetPaths('/home/u/').map((p) => p[1]), ['/home', '/home/u/Downloads', '/home/u/Desktop']);
  assert.deepEqual(presetPaths(null).map((p) => p[1]), ['/home']);
});

async function dialog({ settings = {}, replies = {}, scanning = false } = {}) {
  const w = installDom();
  // A scan's progress card up when the page starts (a folder from the command line).
  if (scanning) w.document.getElementById('progress-overlay').classList.add('active');
  const store = { ...settings };
  const calls = fakeHost(w, {
    load_settings: () => JSON.parse(JSON.stringify(store)),
    save_settings: (a) => { Object.assign(store, a.settings); return { success: true }; },
    get_autostart: true, set_autostart: null, set_tray_enabled: null, get_home_dir: '/home/u',
    get_memory_info: { total: 0 }, get_process_memory: { resident: 0 },
    ...replies,
  });
  w.setInterval = () => 0;
  w.matchMedia = () => ({ matches: false });
  const locales = [];
  w.I18N = {
    LANGUAGES: [{ code: 'en', flag: 'x', label: 'English' }, { code: 'de', flag: 'y', label: 'Deutsch' }],
    setLocale: (c, o) => locales.push([c, o]), ready: Promise.resolve(),
  };
  w.t = englishFor('toast.failed', 'toast.settings_save_failed', 'settings.sched_never', 'lang.auto', 'diagram.pie',
    'diagram.treemap', 'diagram.bar', 'diagram.galaxy', 'settings.preset_quick', 'settings.preset_downloads', 'settings.preset_desktop');
  publishServices(w, { showToast: installToasts(w) });
  const d = w.document;
  const $ = (id) => d.getElementById(id);
  publishApp(w, initSettings(w, { scanPath: $('scan-path'), scanBoxPath, btnScan: $('btn-scan'), btnBrowse: $('btn-browse'), i18n: w.I18N }));
  await flush();
  const saves = () => calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args.settings);
  const save = async () => { $('settings-save').click(); await flush(); };
  return { w, d, $, calls, store, saves, save, locales };
}

test('opened from the Tools menu, stored texts and out-of-range numbers show as 120', async () => {
  for (const stored of ['300', 5000]) {
    const { w, $ } = await dialog({ settings: { scan_timeout_secs: stored } });
    w.app.openSettings();
    assert.equal($('settings-overlay').style.display, 'flex');
    await flush();
    assert.equal($('settings-scan-timeout').value, '120', String(stored));
    assert.equal($('settings-theme').value, 'dark', 'no stored theme: the dark theme the window shows');
  }
  const { w, $ } = await dialog({ settings: { scan_timeout_secs: 45, theme: 'light', language: 'de', default_scan_path: '/d' } });
  w.app.openSettings();
  await flush();
  assert.deepEqual([$('settings-scan-timeout').value, $('settings-theme').value, $('settings-language').value, $('settings-default-path').value],
    ['45', 'light', 'de', '/d']);
});

test('with no stored default path, the dialog shows the folder the scan box names, exactly as the page put it there', async () => {
  const cases = [
    ['put by the page', (box) => putScanPath(box, '/home/u/caf\udce9 '), '/home/u/caf\udce9 '],
    ['typed', (box) => { box.value = '  /srv/typed  '; }, '/srv/typed'],
    ['empty', () => {}, ''],
  ];
  for (const [how, fill, expected] of cases) {
    const { w, $ } = await dialog();
    fill($('scan-path'));
    w.app.openSettings();
    await flush();
    assert.equal($('settings-default-path').value, expected, how);
  }
});

// A Save carries what the user changed, in the dialog's order, and nothing
// else: an untouched Save stores nothing and switches nothing.
test('opened by the native item first, Save stores exactly what the user changed', async () => {
  const { w, $, saves, save, calls, store } = await dialog();
  w.eval("var s=document.getElementById('settings-overlay');if(s)s.style.display='flex';");
  await flush();
  await save();
  assert.deepEqual(saves(), [], 'untouched: nothing to store');
  assert.deepEqual(store, {});
  assert.equal(calls.filter((c) => c.cmd === 'set_tray_enabled' || c.cmd === 'set_autostart').length, 0);
  assert.equal($('settings-overlay').style.display, 'none');
  w.eval("var s=document.getElementById('settings-overlay');if(s)s.style.display='flex';");
  await flush();
  $('settings-sched-freq').value = 'weekly';
  $('settings-disable-tray').checked = true;
  $('settings-theme').value = 'light';
  await save();
  const [stored] = saves();
  assert.deepEqual(Object.keys(stored), ['theme', 'disable_tray', 'report_schedule']);
  assert.deepEqual(stored, { theme: 'light', disable_tray: true, report_schedule: { enabled: false, frequency: 'weekly', path: '' } });
  assert.deepEqual(calls.find((c) => c.cmd === 'set_tray_enabled').args, { enabled: false });
  assert.equal(calls.filter((c) => c.cmd === 'set_autostart').length, 0);
});

test('however it opens, after a restart the dialog shows what is stored and an untouched Save keeps it', async () => {
  const stored = { scan_timeout_secs: 30, default_scan_path: '/srv/data', theme: 'dark', language: 'de' };
  const opens = {
    tools: (w) => w.app.openSettings(),
    native: (w) => w.eval("var s=document.getElementById('settings-overlay');if(s)s.style.display='flex';"),
  };
  for (const [how, open] of Object.entries(opens)) {
    const { w, $, saves, save } = await dialog({ settings: stored });
    // The user changed the fields last time without saving; the next opening starts from the store again.
    $('settings-scan-timeout').value = '999';
    $('settings-theme').value = 'light';
    open(w);
    await flush();
    assert.deepEqual([$('settings-scan-timeout').value, $('settings-default-path').value, $('settings-theme').value, $('settings-language').value],
      ['30', '/srv/data', 'dark', 'de'], how);
    await save();
    assert.deepEqual(saves(), [], how);
  }
});

// Preferences left open while the file is edited by hand: a Save of one
// field carries that field only, so the hand edit survives it; and, told of
// the change, the open dialog shows it in every field the user has not
// touched, keeping the ones the user has.
test('with Preferences open, a hand edit survives a Save of another field and shows in the untouched ones', async () => {
  for (const told of [false, true]) {
    const { w, $, calls, store, saves, save } = await dialog({ settings: { confirm_delete: false, theme: 'dark', scan_timeout_secs: 30 } });
    followStoredChanges(w);
    w.app.openSettings();
    await flush();
    assert.equal($('settings-confirm-delete').checked, false);
    $('settings-default-path').value = '/mine';
    Object.assign(store, { confirm_delete: true, theme: 'light', default_scan_path: '/by-hand' });
    if (told) {
      calls.emit('settings-changed', { stamp: 1 });
      await flush();
      assert.deepEqual([$('settings-confirm-delete').checked, $('settings-theme').value], [true, 'light'], 'the hand edit shows');
      assert.equal($('settings-default-path').value, '/mine', 'what the user typed stays');
    }
    $('settings-scan-timeout').value = '60';
    await save();
    assert.deepEqual(saves(), [{ default_scan_path: '/mine', scan_timeout_secs: 60 }], `told: ${told}`);
    assert.deepEqual([store.confirm_delete, store.theme], [true, 'light'], `the hand edit survives (told: ${told})`);
  }
});

test('an invalid time-out blocks the save; 0 is saved as no time-out', async () => {
  for (const bad of ['3601', '-1', '2.5', '']) {
    const { $, saves, save } = await dialog();
    $('settings-overlay').style.display = 'flex';
    $('settings-scan-timeout').value = bad;
    await save();
    assert.deepEqual(saves(), [], bad);
    assert.equal($('settings-overlay').style.display, 'flex');
  }
  const { $, saves, save } = await dialog();
  $('settings-scan-timeout').value = '0';
  await save();
  assert.equal(saves()[0].scan_timeout_secs, 0);
});

test('saving keeps the report time, applies theme, diagram and language, and leaves auto alone', async () => {
  const { d, $, saves, save, locales } = await dialog({ settings: { report_schedule: { enabled: true, frequency: 'weekly', path: '/r', last_run: 1700000000000 } } });
  assert.equal($('settings-sched-enabled').checked, true);
  assert.equal($('settings-sched-freq').value, 'weekly');
  assert.notEqual($('settings-sched-last').textContent, 'No report generated yet.');
  let clicked = null;
  // Shown through the diagram's own way of showing a mode without storing it.
  d.querySelector('.diagram-mode[data-mode="treemap"]').addEventListener('diagram-show-mode', () => { clicked = 'treemap'; });
  $('settings-diagram').value = 'treemap';
  $('settings-theme').value = 'light';
  $('settings-sched-path').value = '/r2';
  await save();
  assert.deepEqual(saves()[0].report_schedule, { enabled: true, frequency: 'weekly', path: '/r2', last_run: 1700000000000 });
  assert.equal(clicked, 'treemap');
  assert.ok(d.body.classList.contains('light-theme'));
  // The theme button follows at once: it offers the dark theme now.
  assert.equal($('btn-theme').textContent, '☀');
  assert.equal($('btn-theme').getAttribute('data-i18n-title'), 'theme.toggle.dark');
  $('settings-theme').value = 'dark';
  await save();
  assert.equal($('btn-theme').textContent, '☾');
  assert.deepEqual(locales, [], 'auto is stored only');
  $('settings-language').value = 'de';
  await save();
  assert.deepEqual(locales, [['de', { persist: false }]]);
});

test('a rejected shell command after a save shows an error toast', async () => {
  const { w, d, $, save } = await dialog({ replies: { set_autostart: () => Promise.reject(new Error('no autostart')) } });
  w.app.openSettings();
  await flush();
  $('settings-autostart').checked = false;
  await save();
  const msgs = [...d.querySelectorAll('.toast-error .toast-message')].map((m) => m.textContent);
  assert.deepEqual(msgs, ['Failed: no autostart']);
});

// The window and the dialog show what is stored once a save has failed: the
// theme, the language, the accent and the rest; the shell's own switches
// are left as they were.
test('a failed save shows the stored values again in the window and the dialog', async () => {
  const orig = console.error;
  console.error = () => {};
  try {
    const stored = { theme: 'dark', language: 'auto', accent_color: '#112233' };
    const { w, d, $, calls, locales } = await dialog({
      settings: stored,
      replies: { save_settings: { success: false, error: 'Failed to save settings' } },
    });
    let raw = 'auto';
    w.I18N.getLocale = () => ({ raw, resolved: raw === 'auto' ? 'en' : raw });
    w.I18N.setLocale = (c, o) => { raw = c; locales.push([c, o]); };
    w.app.openSettings();
    await flush();
    $('settings-theme').value = 'light';
    $('settings-language').value = 'de';
    $('settings-accent').value = '#ff0000';
    $('settings-accent').dispatchEvent(new w.Event('input'));
    await (async () => { $('settings-save').click(); await flush(); })();
    const msgs = [...d.querySelectorAll('.toast-error .toast-message')].map((m) => m.textContent);
    assert.deepEqual(msgs, ['Settings could not be saved.']);
    assert.equal($('settings-overlay').style.display, 'flex', 'kept open to try again');
    assert.ok(!d.body.classList.contains('light-theme'), 'the window keeps the stored dark theme');
    assert.equal(raw, 'auto', 'the window keeps the stored language');
    assert.equal(d.documentElement.style.getPropertyValue('--accent'), '#112233');
    assert.deepEqual([$('settings-theme').value, $('settings-language').value, $('settings-accent').value],
      ['dark', 'auto', '#112233'], 'the dialog shows what is stored');
    assert.equal(calls.filter((c) => c.cmd === 'set_autostart' || c.cmd === 'set_tray_enabled').length, 0);
  } finally {
    console.error = orig;
  }
});

// In a fresh profile every choice of the dialog has no stored value: after a
// failed save each shows the value the page uses without one, in the dialog
// (also when opened again) and in the window, so a later save of one field
// stores none of the refused ones.
test('after a failed save every choice shows what is stored, and a later save stores nothing refused', async () => {
  const orig = console.error;
  console.error = () => {};
  try {
    let fail = true;
    const { w, d, $, store, save } = await dialog({
      replies: { save_settings: (a) => (fail ? { success: false, error: 'Failed to save settings' } : (Object.assign(store, a.settings), { success: true })) },
    });
    const chosen = () => ({
      terminal: $('settings-terminal').value, diagram: $('settings-diagram').value, accent: $('settings-accent').value,
      confirm: $('settings-confirm-delete').checked, tray: $('settings-disable-tray').checked, follow: $('settings-follow-symlinks').checked,
      sched: $('settings-sched-enabled').checked, freq: $('settings-sched-freq').value, path: $('settings-sched-path').value,
    });
    const defaults = { terminal: 'cmd', diagram: 'pie', accent: '#58a6ff', confirm: true, tray: false, follow: false, sched: false, freq: 'daily', path: '' };
    w.app.openSettings();
    await flush();
    assert.deepEqual(chosen(), defaults);
    $('settings-terminal').value = 'powershell';
    $('settings-diagram').value = 'bar';
    $('settings-accent').value = '#ff0000';
    $('settings-accent').dispatchEvent(new w.Event('input'));
    $('settings-confirm-delete').checked = false;
    $('settings-disable-tray').checked = true;
    $('settings-follow-symlinks').checked = true;
    $('settings-sched-enabled').checked = true;
    $('settings-sched-freq').value = 'weekly';
    $('settings-sched-path').value = '/r';
    await save();
    assert.deepEqual(chosen(), defaults, 'the dialog shows what is stored');
    assert.equal(d.documentElement.style.getPropertyValue('--accent'), '', 'the window keeps the style sheet\'s accent');
    $('settings-close').click();
    w.app.openSettings();
    await flush();
    assert.deepEqual(chosen(), defaults, 'opened again');
    fail = false;
    $('settings-scan-timeout').value = '45';
    await save();
    assert.deepEqual(store, { scan_timeout_secs: 45 });
  } finally {
    console.error = orig;
  }
});

test('the tip shows unless dismissed, and "Don\'t show again" stores the dismissal', async () => {
  const shown = await dialog();
  assert.equal(shown.$('tip-overlay').style.display, 'flex');
  shown.$('tip-dont-show').checked = true;
  shown.$('tip-close').click();
  await flush();
  assert.equal(shown.$('tip-overlay').style.display, 'none');
  assert.deepEqual(shown.saves(), [{ tips_dismissed: true }]);
  const hidden = await dialog({ settings: { tips_dismissed: true } });
  assert.equal(hidden.$('tip-overlay').style.display, 'none');
});

test('the tip waits while a scan runs and shows once its card has given way to the result', async () => {
  const { w, $ } = await dialog({ scanning: true });
  await flush();
  assert.equal($('tip-overlay').style.display, 'none', 'the tip does not cover the progress card');
  $('progress-overlay').classList.remove('active');
  for (let i = 0; i < 50 && $('tip-overlay').style.display !== 'flex'; i++) await new Promise((r) => w.requestAnimationFrame(r));
  assert.equal($('tip-overlay').style.display, 'flex');
});

test('basic shortcuts: Ctrl+Enter scans, Ctrl+O browses but Ctrl+Shift+O does not, Enter in the box scans', async () => {
  const { w, d, $ } = await dialog();
  const clicks = { scan: 0, browse: 0 };
  $('btn-scan').addEventListener('click', () => clicks.scan++);
  $('btn-browse').addEventListener('click', () => clicks.browse++);
  // The page ships with Scan off until the scan flow is wired.
  assert.equal($('btn-scan').disabled, true);
  key(w, $('scan-path'), 'Enter', { ctrlKey: true });
  key(w, $('scan-path'), 'Enter');
  assert.equal(clicks.scan, 0);
  $('btn-scan').disabled = false;
  key(w, $('scan-path'), 'Enter', { ctrlKey: true });
  key(w, d.body, 'o', { ctrlKey: true });
  key(w, d.body, 'O', { ctrlKey: true, shiftKey: true });
  key(w, $('scan-path'), 'Enter');
  assert.deepEqual(clicks, { scan: 2, browse: 1 });
  $('btn-scan').disabled = true;
  key(w, d.body, 'Enter', { metaKey: true });
  assert.equal(clicks.scan, 2);
});

test('the memory bar marks 86 % critical, 85 % warning and 70 % neither', () => {
  const cases = [[86, 'critical'], [85, 'warning'], [71, 'warning'], [70, '']];
  for (const [pct, level] of cases) assert.equal(memoryView({ total: 100, used: pct, free: 100 - pct }, null).sys.level, level, String(pct));
  const v = memoryView({ total: 1000, free: 250 }, { resident: 100 });
  assert.deepEqual(v.sys, { used: 750, free: 250, total: 1000, pct: 75, level: 'warning' });
  assert.deepEqual(v.app, { resident: 100, pct: 10 });
  assert.deepEqual(memoryView(null, { resident: 5 }), { sys: null, app: { resident: 5, pct: null } });
  assert.deepEqual(memoryView({ total: 0 }, null), { sys: null, app: null });
});

test('the memory bar toggles its detail panel and keeps the last values when a call fails', async () => {
  const answers = [{ total: 1000, used: 900, free: 100 }];
  const { d, $ } = await dialog({ replies: { get_memory_info: () => answers.shift() ?? Promise.reject(new Error('x')) } });
  assert.equal($('ram-sys-fill').style.width, '90%');
  assert.match($('ram-sys-text').textContent, / \(90%\)$/);
  assert.ok($('ram-sys-fill').classList.contains('critical'));
  $('ram-bar').click();
  await flush();
  assert.equal($('ram-detail-panel').style.display, 'flex');
  assert.equal($('ram-sys-fill').style.width, '90%');
  $('btn-ram-detail-close').click();
  assert.equal($('ram-detail-panel').style.display, 'none');
  assert.equal(d.querySelectorAll('.toast-info').length, 1);
});

test('a memory refresh with the same figures leaves the bar untouched, so an idle window repaints nothing', async () => {
  let used = 400;
  const { w, $ } = await dialog({ replies: { get_memory_info: () => ({ total: 1000, used, free: 1000 - used }), get_process_memory: { resident: 50 } } });
  assert.equal($('ram-sys-fill').style.width, '40%');
  const changes = [];
  new w.MutationObserver((list) => changes.push(...list)).observe($('ram-bar'), { subtree: true, childList: true, characterData: true, attributes: true });
  $('ram-bar').click();
  await flush();
  assert.deepEqual(changes.map((c) => c.type), []);
  used = 500;
  $('ram-bar').click();
  await flush();
  assert.ok(changes.length > 0);
  assert.equal($('ram-sys-fill').style.width, '50%');
});

test('the memory bar refreshes every 3 s while the window is in use, seldom when idle, never while hidden', async () => {
  const w = installDom();
  const calls = fakeHost(w, { get_memory_info: { total: 1000, used: 400, free: 600 }, get_process_memory: { resident: 50 } });
  const clock = fakeClock(w);
  let now = 0;
  const tick = async (ms) => { for (let i = 0; i < ms / 500; i++) { now += 500; clock.tick(500); await flush(); } };
  let hidden = false;
  Object.defineProperty(w.document, 'hidden', { get: () => hidden });
  const reads = () => calls.filter((c) => c.cmd === 'get_process_memory').length;
  installMemoryBar(w, { now: () => now });
  await flush();
  assert.equal(reads(), 1, 'one reading at start');
  // Nobody has touched the window: idle from the start.
  await tick(IDLE_REFRESH_MS - 500);
  assert.equal(reads(), 1);
  await tick(500);
  assert.equal(reads(), 2, 'an idle window still refreshes now and then');
  // Input after a stale reading refreshes at once; while input goes on, every 3 s.
  await tick(REFRESH_MS + 1000);
  assert.equal(reads(), 2);
  w.document.dispatchEvent(new w.MouseEvent('pointermove', { bubbles: true, screenX: 10, screenY: 10 }));
  w.document.dispatchEvent(new w.MouseEvent('pointermove', { bubbles: true, screenX: 12, screenY: 10 }));
  w.document.dispatchEvent(new w.MouseEvent('pointermove', { bubbles: true, screenX: 14, screenY: 11 }));
  await flush();
  assert.equal(reads(), 3, 'input refreshes a stale bar once');
  for (let i = 0; i < 3; i++) { await tick(REFRESH_MS); w.document.dispatchEvent(new w.KeyboardEvent('keydown', { bubbles: true })); }
  await flush();
  assert.equal(reads(), 6);
  // IDLE_AFTER_MS without input: back to the slow pace.
  const before = reads();
  await tick(IDLE_REFRESH_MS);
  assert.ok(reads() - before <= IDLE_AFTER_MS / REFRESH_MS + 1, `${reads() - before} readings after input stopped`);
  const idleFrom = reads();
  await tick(IDLE_REFRESH_MS);
  assert.ok(reads() - idleFrom <= 1, `${reads() - idleFrom} readings in ${IDLE_REFRESH_MS} ms of idle`);
  // The open detail panel keeps the 3 s pace without input.
  const closedFrom = reads();
  w.document.getElementById('ram-detail-panel').style.display = 'flex';
  await tick(3 * REFRESH_MS);
  assert.ok(reads() - closedFrom >= 2, `${reads() - closedFrom} readings with the panel open`);
  w.document.getElementById('ram-detail-panel').style.display = 'none';
  await tick(REFRESH_MS);
  // A hidden window reads nothing, whatever the input; shown again, it refreshes at once.
  hidden = true;
  w.document.dispatchEvent(new w.Event('visibilitychange'));
  const hiddenFrom = reads();
  w.document.dispatchEvent(new w.KeyboardEvent('keydown', { bubbles: true }));
  await tick(2 * IDLE_REFRESH_MS);
  assert.equal(reads(), hiddenFrom);
  hidden = false;
  w.document.dispatchEvent(new w.Event('visibilitychange'));
  await flush();
  assert.equal(reads(), hiddenFrom + 1);
});

test('pointer moves that the web view sends for a pointer that stays put are not use of the window', async () => {
  const w = installDom();
  const calls = fakeHost(w, { get_memory_info: { total: 1000, used: 400, free: 600 }, get_process_memory: { resident: 50 } });
  const clock = fakeClock(w);
  let now = 0;
  const tick = async (ms) => { for (let i = 0; i < ms / 500; i++) { now += 500; clock.tick(500); await flush(); } };
  const reads = () => calls.filter((c) => c.cmd === 'get_process_memory').length;
  const move = (x, y) => w.document.dispatchEvent(new w.MouseEvent('pointermove', { bubbles: true, screenX: x, screenY: y }));
  installMemoryBar(w, { now: () => now });
  await flush();
  assert.equal(reads(), 1);
  // The page changes under a resting pointer (the result lands, rows
  // appear): the web view sends moves at the one place, first and again.
  for (let i = 0; i < 4; i++) { await tick(REFRESH_MS); move(400, 300); }
  await flush();
  assert.equal(reads(), 1, 'a resting pointer keeps the idle pace');
  // Someone moves it: from there on, the 3 s pace.
  move(420, 310);
  await flush();
  assert.equal(reads(), 2, 'a pointer that moved is use of the window');
  await tick(REFRESH_MS);
  assert.equal(reads(), 3);
});

test('the last-report line follows a language change that comes after the settings', async () => {
  const { w, $ } = await dialog();
  assert.equal($('settings-sched-last').textContent, 'No report generated yet.');
  w.t = (k) => (k === 'settings.sched_never' ? 'Noch kein Bericht erstellt.' : k);
  w.dispatchEvent(new w.CustomEvent('locale-changed', { detail: { locale: 'de', raw: 'de' } }));
  assert.equal($('settings-sched-last').textContent, 'Noch kein Bericht erstellt.');
});

test('options with a glyph and the presets keep the glyph and follow the language', async () => {
  const { w, d, $ } = await dialog();
  const texts = () => [...d.querySelectorAll('#settings-diagram option, #settings-language option[value="auto"], .settings-preset')]
    .map((e) => e.textContent);
  // The English table's texts, the glyphs kept in front.
  assert.deepEqual(texts(), ['🌐 Auto (System)', 'Quick Scan', 'Downloads', 'Desktop', '🥧 Pie', '🗺️ Treemap', '📊 Bars', '🌌 Galaxy']);
  const de = { 'lang.auto': 'Automatisch (System)', 'diagram.pie': 'Kreis', 'diagram.treemap': 'Treemap', 'diagram.bar': 'Balken', 'diagram.galaxy': 'Galaxie',
    'settings.preset_quick': 'Schnellscan', 'settings.preset_downloads': 'Downloads', 'settings.preset_desktop': 'Desktop' };
  w.t = (k) => de[k] || k;
  w.dispatchEvent(new w.CustomEvent('locale-changed', { detail: { locale: 'de', raw: 'de' } }));
  // The presets carry their keys for the core's re-labelling; options are drawn by the dialog.
  assert.deepEqual([...d.querySelectorAll('.settings-preset')].map((b) => b.getAttribute('data-i18n')),
    ['settings.preset_quick', 'settings.preset_downloads', 'settings.preset_desktop']);
  assert.deepEqual(texts().filter((x, i) => i === 0 || i > 3), ['🌐 Automatisch (System)', '🥧 Kreis', '🗺️ Treemap', '📊 Balken', '🌌 Galaxie']);
  assert.equal($('settings-diagram').value, 'pie', 'labelling keeps the chosen value');
});

test('the memory bar writes its shares in the page\'s language; the bars keep CSS widths', async (t) => {
  const { setPageLanguage } = await import('../../frontend/js/lib/format.js');
  t.after(() => setPageLanguage(null));
  setPageLanguage(() => 'ar-u-nu-arab');
  const { $ } = await dialog({ replies: { get_memory_info: { total: 1000, used: 400, free: 600 }, get_process_memory: { resident: 50 } } });
  assert.equal($('ram-sys-fill').style.width, '40%');
  assert.match($('ram-sys-text').textContent, /\(٤٠٪؜?\)$/u);
  assert.doesNotMatch($('ram-app-text').textContent + $('ram-detail-sys-pct').textContent, /[0-9]/);
});

// The diagram the user picked with the diagram's own buttons (Treemap, or
// the Galaxy, which the dialog's list offers too) stays through Preferences:
// the dialog shows it when it opens, an untouched Save, or a Save of another
// field, sends nothing for it and leaves the view alone; a diagram chosen in
// the dialog is stored once, by the dialog's own save, and shown.
test('Preferences keeps the diagram picked with the diagram buttons and stores only its own choice', async () => {
  const { wireDiagramModes } = await import('../../frontend/js/diagram/menu.js');
  for (const picked of ['treemap', 'galaxy']) {
    const { w, d, $, saves, save, store } = await dialog({ settings: { diagram_mode: 'pie' } });
    const container = d.createElement('div');
    d.body.appendChild(container);
    const view = { doc: d, win: w, container, mode: 'pie', setMode(m) { this.mode = m; } };
    const galaxy = { open: 0, closed: 0, openGalaxyView() { this.open += 1; }, closeGalaxyView() { this.closed += 1; } };
    wireDiagramModes(view, galaxy);
    const active = () => d.querySelector('.diagram-mode.active')?.dataset.mode;
    d.querySelector(`.diagram-mode[data-mode="${picked}"]`).click();
    await flush();
    assert.deepEqual(saves(), [{ diagram_mode: picked }], 'the button stores its pick');
    const shown = () => [active(), view.mode, galaxy.closed];
    const before = shown();
    for (const change of [null, () => { $('settings-theme').value = 'light'; }]) {
      w.app.openSettings();
      await flush();
      assert.equal($('settings-diagram').value, picked, `${picked}: the dialog shows the diagram in view`);
      if (change) change();
      await save();
      assert.equal($('settings-overlay').style.display, 'none');
      assert.deepEqual(shown(), before, `${picked}: the view stays (change: ${!!change})`);
      assert.equal(store.diagram_mode, picked);
    }
    assert.deepEqual(saves(), [{ diagram_mode: picked }, { theme: 'light' }], `${picked}: nothing but the user's changes`);
    // Chosen in the dialog: stored once, by the dialog, and shown.
    w.app.openSettings();
    await flush();
    $('settings-diagram').value = 'bar';
    await save();
    assert.deepEqual(saves().slice(2), [{ diagram_mode: 'bar' }]);
    assert.deepEqual([active(), view.mode], ['bar', 'bar']);
  }
});

// A settings file that exists and does not parse: the window says so at once
// (asked at start, told at once when it changes), in a message that stays
// until the file parses again, and says what it means. Preferences' Save,
// changed or not, is the user's word to replace the file.
test('a settings file that cannot be read is said at once and until it parses; Preferences may replace it', async () => {
  const { installSettingsProblem } = await import('../../frontend/js/ui/settings-problem.js');
  const { followSettingsStatus } = await import('../../frontend/js/host/settings-store.js');
  const problem = { file: '/home/u/.config/vantorel/settings.json', reason: 'not valid JSON at line 3, column 1' };
  // As the bridge hands it over: the envelope's data.
  const { w, $, calls, save } = await dialog({ replies: { get_settings_status: { problem } } });
  w.t = (k) => ({ 'settings.unreadable': 'Cannot read {file} ({reason}). Deletes are refused until it is mended.' }[k] || k);
  installSettingsProblem(w);
  await followSettingsStatus(w);
  const message = () => $('settings-problem');
  assert.ok(message() && !message().hidden, 'shown at start');
  assert.equal(message().getAttribute('role'), 'alert');
  assert.equal(message().textContent,
    'Cannot read /home/u/.config/vantorel/settings.json (not valid JSON at line 3, column 1). Deletes are refused until it is mended.');
  // It stays: a change of the settings, a language change, time.
  calls.emit('settings-changed', { stamp: 1 });
  w.dispatchEvent(new w.CustomEvent('locale-changed', { detail: { locale: 'en', raw: 'en' } }));
  await flush();
  assert.equal(message().hidden, false);
  // Told of another fault: shows it.
  calls.emit('settings-status', { problem: { ...problem, reason: 'empty' } });
  assert.match(message().textContent, /\(empty\)/);
  // An untouched Save in Preferences replaces the file: the user's word.
  w.app.openSettings();
  await flush();
  await save();
  const sent = calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args);
  assert.deepEqual(sent, [{ replace_unreadable: true, settings: {} }]);
  // The file parses again: the message goes, and a Save is as ever.
  calls.emit('settings-status', { problem: null });
  assert.equal(message().hidden, true);
  assert.equal(message().textContent, '');
  w.app.openSettings();
  await flush();
  await save();
  assert.equal(calls.filter((c) => c.cmd === 'save_settings').length, 1, 'an untouched Save sends nothing');
});
