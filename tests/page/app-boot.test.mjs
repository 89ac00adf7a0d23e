// Application main: the boot sequence on the real document with a scripted
// host, the settings and deletion operations, the language choice from the
// native menu, the back end's menu scripts and the keyboard shortcuts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { installDom, fakeHost, tableLoader, flush, key, fakeClock } from './document-support.mjs';
import { VERSION } from '../../tools/version.mjs';
import { servicesThroughWindow } from './translator-support.mjs';

// This file's window.showToast and dialogs are the page's services.
servicesThroughWindow();

const { installI18n } = await import('../../frontend/js/i18n/i18n.js');
const { installToasts } = await import('../../frontend/js/ui/toast.js');
const { installDialogs } = await import('../../frontend/js/ui/dialogs.js');
const { initTheme } = await import('../../frontend/js/ui/theme.js');
const { initSettings } = await import('../../frontend/js/ui/settings-dialog.js');
const { publishServices, publishPageState } = await import('../../frontend/js/app/publish.js');
const { pageState } = await import('../../frontend/js/lib/page-state.js');
const { bootApp, makeDeleteOperation } = await import('../../frontend/js/app/app.js');
const { showLaunchScan } = await import('../../frontend/js/app/launch-scan.js');
const { markScanReady } = await import('../../frontend/js/scan/scan-flow.js');
const { shortcutAction } = await import('../../frontend/js/ui/shortcuts.js');
const { languageEntries } = await import('../../frontend/js/ui/lang-menu.js');
const { LANGUAGES } = await import('../../frontend/js/i18n/i18n-core.js');
const { waitForBridge } = await import('../../frontend/js/host/boot-bridge.js');
const { HOST_GLOBAL, READY_FLAG, READY_EVENT } = await import('../../frontend/js/host/host.js');

const BASE_REPLIES = {
  get_system_locale: 'en-US', set_locale: null, run_apfs_cleanup: { success: false, error: 'APFS cleanup is only available on macOS' },
  is_sandboxed: { sandboxed: false }, get_home_dir: '/home/u', get_app_info: { version: VERSION, name: 'Vantorel' },
  get_autostart: false, get_memory_info: { total: 1000, used: 500, free: 500 }, get_process_memory: { resident: 10 },
  save_settings: { success: true }, set_autostart: null, set_tray_enabled: null,
};

// The page as main.js assembles it, on jsdom, with settings held by the fake.
// The scan flow's part of the boot: the Scan button works once it is wired.
// The steps main.js hands the boot: the theme and settings for real, the
// tools it does not look at as steps that do nothing, no scan flow.
const noop = () => {};
const STEPS = {
  initTheme, initSettings, initFavorites: noop, initDrives: noop, initAbout: noop, initTools: noop,
  makeStartPage: () => ({ renderStartHistory: noop, initStartPage: noop }), initExport: () => ({}),
  DupScanner: class {}, initScan: () => ({}),
};
const SCAN_READY = { ...STEPS, initScan: (o) => { markScanReady(globalThis.window, o.btnScan); return {}; } };

async function bootPage({ settings = {}, replies = {}, parts = SCAN_READY, launch, beforeBoot } = {}) {
  const w = installDom();
  fakeClock(w);
  if (launch !== undefined) {
    // What the shell's document-start script leaves for a command-line folder.
    w.__VANTOREL_LAUNCH__ = { path: launch };
    w.document.documentElement.classList.add('launch-scan');
    showLaunchScan(w, w.__VANTOREL_LAUNCH__);
    if (beforeBoot) beforeBoot(w);
  }
  const store = { ...settings };
  const calls = fakeHost(w, {
    ...BASE_REPLIES,
    load_settings: () => JSON.parse(JSON.stringify(store)),
    ...replies,
  });
  globalThis.__bootCalls = calls;
  if (!replies.save_settings) {
    const saveReply = BASE_REPLIES.save_settings;
    globalThis.__fakeInvoke = ((inner) => (cmd, args) => {
      if (cmd === 'save_settings') Object.assign(store, args.settings);
      return cmd === 'save_settings' ? (calls.push({ cmd, args }), saveReply) : inner(cmd, args);
    })(globalThis.__fakeInvoke);
  }
  w.matchMedia = () => ({ matches: false });
  publishPageState(w);
  publishServices(w, { i18n: installI18n(w, { loadScript: tableLoader(w) }), showToast: installToasts(w), dialogs: installDialogs(w) });
  await w.I18N.ready;
  await bootApp(w, parts, { i18n: w.I18N, contract: w.__contract });
  await flush();
  return { w, calls, store, saves: () => calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args.settings) };
}

test('the boot connects, fills the scan box and wires the toolbar', async () => {
  const { w, calls } = await bootPage();
  const d = w.document;
  assert.equal(d.getElementById('tree-status').textContent, 'Connected');
  assert.equal(d.getElementById('scan-path').value, '/home/u');
  assert.equal(d.getElementById('about-version-num').textContent, VERSION);
  const follow = d.getElementById('chk-follow-symlinks');
  assert.equal(follow.closest('label').nextElementSibling, d.getElementById('btn-scan'));
  assert.ok(d.getElementById('btn-duplicates').hidden);
  assert.equal(typeof w.__scanPathArg, 'function');
  const { isScanning, currentStats, currentScanResult, currentScanId } = w.app.state;
  assert.deepEqual({ isScanning, currentStats, currentScanResult, currentScanId }, { isScanning: false, currentStats: null, currentScanResult: null, currentScanId: 0 });
  assert.equal(w.app.state, pageState(w), 'the scan state is the page record');
  assert.ok(calls.some((c) => c.cmd === 'run_apfs_cleanup'));
  const header = d.querySelector('.collapsible .card-header');
  header.click();
  assert.ok(header.closest('.collapsible').classList.contains('collapsed'));
  assert.equal(header.getAttribute('aria-expanded'), 'false');
});

test('stored settings shape the boot: default path, accent, size filter, galaxy mode', async () => {
  const { w, saves } = await bootPage({
    settings: { default_scan_path: '/data', accent_color: '#ff0000', min_size_filter: 5000, diagram_mode: 'galaxy', welcome_dismissed: true },
  });
  const d = w.document;
  assert.equal(d.getElementById('scan-path').value, '/data');
  assert.equal(d.documentElement.style.getPropertyValue('--accent'), '#ff0000');
  assert.equal(w.__minSizeBytes, 5000);
  assert.equal(d.getElementById('min-size-filter').value, '0');
  assert.ok(saves().some((s) => s.diagram_mode === 'pie'));
  assert.ok(d.getElementById('welcome-onboarding').hidden);
});

test('a language picked in the native menu is stored like one picked in the page', async () => {
  const { w, saves } = await bootPage();
  w.eval("if(window.I18N)window.I18N.setLocale('de');");
  await flush();
  assert.deepEqual(saves().filter((s) => 'language' in s), [{ language: 'de' }]);
  assert.equal(w.document.documentElement.lang, 'de');
  assert.equal(w.document.getElementById('btn-scan').textContent, 'Scannen');
  assert.equal(w.document.getElementById('tree-status').textContent, 'Verbunden', 'the boot\'s status keeps its key');
  w.eval("if(window.I18N)window.I18N.setLocale('auto');");
  await flush();
  assert.deepEqual(saves().filter((s) => 'language' in s).at(-1), { language: 'auto' });
});

test('the page language menu filters, marks the choice and stores it', async () => {
  const { w, saves } = await bootPage();
  const d = w.document;
  d.getElementById('btn-lang').click();
  assert.ok(d.getElementById('lang-menu').classList.contains('active'));
  await flush();
  assert.equal(d.getElementById('btn-lang').getAttribute('aria-expanded'), 'true');
  assert.equal(d.querySelector('.lang-item.active').dataset.lang, 'auto');
  d.querySelector('.lang-item[data-lang="fr"]').click();
  await flush();
  assert.ok(!d.getElementById('lang-menu').classList.contains('active'));
  assert.deepEqual(saves().filter((s) => 'language' in s), [{ language: 'fr' }]);
  const codes = languageEntries(LANGUAGES, 'de', 'Auto').map((e) => e.code);
  assert.deepEqual(codes, ['auto', 'de', 'nl'], 'Nederlands contains "de"');
});

test('a failed save_settings is reported to the user', async () => {
  const { w } = await bootPage({ replies: { save_settings: { success: false, error: 'Failed to save settings' } } });
  const orig = console.error;
  console.error = () => {};
  try {
    await w.app.setSetting('theme', 'light');
  } finally {
    console.error = orig;
  }
  const msgs = [...w.document.querySelectorAll('.toast-error .toast-message')].map((m) => m.textContent);
  assert.deepEqual(msgs, ['Settings could not be saved.'], 'said in the page\'s language');
});

// A save that fails changes nothing anywhere: the theme button, the
// follow-symlinks toggle and Preferences all show what is stored again.
test('a choice outside the dialog whose save fails shows what is stored again', async () => {
  const { w } = await bootPage({ settings: { follow_symlinks: true }, replies: { save_settings: { success: false, error: 'Failed to save settings' } } });
  const d = w.document;
  const orig = console.error;
  console.error = () => {};
  try {
    d.getElementById('btn-theme').click();
    const follow = d.getElementById('chk-follow-symlinks');
    follow.checked = false;
    follow.dispatchEvent(new w.Event('change'));
    await flush(10);
  } finally {
    console.error = orig;
  }
  assert.ok(!d.body.classList.contains('light-theme'), 'the window is dark as stored');
  assert.equal(d.getElementById('btn-theme').textContent, '☾');
  assert.equal(d.getElementById('chk-follow-symlinks').checked, true);
  w.app.openSettings();
  await flush();
  assert.equal(d.getElementById('settings-theme').value, 'dark');
  assert.equal(d.getElementById('settings-follow-symlinks').checked, true);
});

// The file changed behind the page (a hand edit, another window): the back
// end says so, and the page reads it again before it uses what it keeps.
test('when the back end sees the settings change, the page uses and shows what is stored now', async () => {
  const { w, calls, store } = await bootPage({ settings: { scan_timeout_secs: 45, follow_symlinks: false, theme: 'dark' } });
  const d = w.document;
  await w.app.getSetting('scan_timeout_secs', 120);
  assert.equal(w.app.heldSettings().scan_timeout_secs, 45);
  Object.assign(store, { scan_timeout_secs: 7, follow_symlinks: true, theme: 'light', accent_color: '#123456' });
  calls.emit('settings-changed', { stamp: 1 });
  await flush(10);
  assert.equal(w.app.heldSettings().scan_timeout_secs, 7, 'the next scan takes the time-out stored now');
  assert.equal(d.getElementById('chk-follow-symlinks').checked, true);
  assert.ok(d.body.classList.contains('light-theme'));
  assert.equal(d.documentElement.style.getPropertyValue('--accent'), '#123456');
  w.app.openSettings();
  await flush();
  assert.equal(d.getElementById('settings-scan-timeout').value, '7');
});

test('the back end\'s menu scripts open the settings dialog and the About box, and trap focus there', async () => {
  const { w } = await bootPage();
  const d = w.document;
  // The page's hidden dialog cards are hidden by its style sheet.
  const css = d.createElement('style');
  css.textContent = readFileSync(new URL('../../frontend/css/overlays.css', import.meta.url), 'utf8');
  d.head.append(css);
  w.eval("var s=document.getElementById('settings-overlay');if(s)s.style.display='flex';");
  await flush();
  d.getElementById('settings-save').focus();
  key(w, d.activeElement, 'Tab');
  assert.equal(d.activeElement.id, 'settings-default-path', 'Tab wraps inside the dialog');
  key(w, d.body, 'Escape');
  assert.equal(d.getElementById('settings-overlay').style.display, 'none');
  w.eval("var o=document.getElementById('about-overlay');if(o)o.classList.add('active');");
  await flush();
  assert.ok(d.getElementById('about-overlay').contains(d.activeElement), 'the About box takes the focus');
  key(w, d.body, 'Escape');
  assert.ok(!d.getElementById('about-overlay').classList.contains('active'));
});

test('Preferences open with the focus inside, Enter in a field saves, and closing gives the focus back', async () => {
  const { w } = await bootPage({ settings: { tips_dismissed: true } });
  const d = w.document;
  // The page's hidden dialog cards are hidden by its style sheet.
  const css = d.createElement('style');
  css.textContent = readFileSync(new URL('../../frontend/css/overlays.css', import.meta.url), 'utf8');
  d.head.append(css);
  const opener = d.getElementById('btn-tools');
  opener.focus();
  w.app.openSettings();
  await flush();
  const overlay = d.getElementById('settings-overlay');
  assert.ok(overlay.contains(d.activeElement), 'the dialog takes the focus');
  const saves = () => globalThis.__bootCalls.filter((c) => c.cmd === 'save_settings').length;
  const before = saves();
  // A Save carries what the user changed: the field is edited first.
  d.getElementById('settings-default-path').value = '/srv/typed';
  key(w, d.getElementById('settings-default-path'), 'Enter');
  for (let i = 0; i < 10 && overlay.style.display !== 'none'; i++) await flush();
  assert.equal(saves(), before + 1);
  assert.equal(overlay.style.display, 'none');
  await flush();
  assert.equal(d.activeElement, opener);
});

test('a path handed over at start fills the scan box, shown as text, and clicks Scan', async () => {
  const { w } = await bootPage();
  let clicks = 0;
  w.document.getElementById('btn-scan').addEventListener('click', () => { clicks++; });
  const path = '/tmp/<img src=x onerror=alert(1)>\t"quoted"';
  w.eval('window.__scanPathArg && window.__scanPathArg(' + JSON.stringify(path) + ');');
  assert.equal(w.document.getElementById('scan-path').value, path);
  assert.equal(clicks, 1);
  w.__scanPathArg('');
  assert.equal(clicks, 1);
});

test('before the scan flow is wired, Scan is off and a handed-over path waits for it', async () => {
  const { w } = await bootPage({ parts: STEPS });
  const btn = w.document.getElementById('btn-scan');
  assert.equal(btn.disabled, true, 'a click now would reach no scan flow');
  let clicks = 0;
  btn.addEventListener('click', () => { clicks++; });
  w.__scanPathArg('/srv/early');
  assert.equal(clicks, 0);
  markScanReady(w, btn);
  assert.equal(btn.disabled, false);
  assert.equal(clicks, 1);
  assert.equal(w.document.getElementById('scan-path').value, '/srv/early');
});

test('a command-line folder goes into the box and is scanned once Scan works, the page undrawn until the scan shows something', async () => {
  const path = '/srv/launch <b>"x"</b>';
  let early;
  const { w } = await bootPage({
    launch: path, parts: STEPS,
    beforeBoot: (win) => {
      const d = win.document;
      early = {
        card: d.getElementById('progress-overlay').classList.contains('active'),
        shown: d.getElementById('progress-path').textContent,
        box: d.getElementById('scan-path').value,
        undrawn: d.documentElement.classList.contains('launch-scan'),
      };
    },
  });
  // The shell's stand-in shows the folder meanwhile; the card is the scan flow's.
  assert.deepEqual(early, { card: false, shown: path, box: path, undrawn: true });
  const d = w.document;
  assert.equal(d.getElementById('scan-path').value, path, 'the home folder does not replace it');
  const btn = d.getElementById('btn-scan');
  const started = [];
  // A scan flow that starts (or refuses) the scan as the Scan button is pressed.
  btn.addEventListener('click', () => { started.push(d.getElementById('scan-path').value); w.app.state.isScanning = true; });
  markScanReady(w, btn);
  assert.deepEqual(started, [path]);
  assert.equal(d.documentElement.classList.contains('launch-scan'), true, 'a running scan shows its card or its result first');

  // A path the scan flow refuses shows the page at once, with no card.
  const second = await bootPage({ launch: '/nowhere', parts: STEPS });
  const btn2 = second.w.document.getElementById('btn-scan');
  btn2.addEventListener('click', () => { second.w.app.state.isScanning = false; });
  markScanReady(second.w, btn2);
  assert.equal(second.w.document.documentElement.classList.contains('launch-scan'), false);
  assert.equal(second.w.document.getElementById('progress-overlay').classList.contains('active'), false);
});

test('the boot asks for the home folder and the version beside the settings; a launch folder waits for neither', async () => {
  const never = () => new Promise(() => {});
  let askedFirst = null;
  const { w } = await bootPage({
    launch: '/srv/data',
    replies: {
      get_home_dir: never, get_app_info: never,
      load_settings: () => {
        askedFirst ??= ['get_home_dir', 'get_app_info'].filter((cmd) => globalThis.__bootCalls.some((c) => c.cmd === cmd));
        return {};
      },
    },
  });
  assert.deepEqual(askedFirst, ['get_home_dir', 'get_app_info']);
  assert.equal(w.app.scanReady, true, 'Scan works without either answer');
  assert.equal(w.document.getElementById('scan-path').value, '/srv/data');

  // Without a folder the box waits for the home folder, as before.
  const plain = await bootPage({ replies: { get_home_dir: async () => '/home/late' } });
  assert.equal(plain.w.document.getElementById('scan-path').value, '/home/late');
});

test('without a command-line folder the start shows no scan card', async () => {
  const { w } = await bootPage({ launch: '' });
  assert.equal(w.document.getElementById('progress-overlay').classList.contains('active'), false);
  assert.equal(w.document.documentElement.classList.contains('launch-scan'), false);
  assert.equal(w.document.getElementById('scan-path').value, '/home/u');
});

test('deletion asks unless confirm_delete is false, and a refusal calls nothing', async () => {
  const cases = [
    [{ confirm_delete: false }, null, { success: true }, 0],
    [{}, true, { success: true }, 1],
    [{}, null, { success: false, cancelled: true, error: 'cancelled' }, 1],
    [new Error('unreadable'), true, { success: true }, 1],
  ];
  for (const [settings, answer, expected, asked] of cases) {
    const w = installDom();
    const calls = fakeHost(w, { delete_path: { success: true } });
    let dialogs = 0;
    const options = [];
    w.confirmDialog = (msg, o) => { dialogs++; options.push(o); assert.ok(msg.endsWith('\n/x/a b')); return Promise.resolve(answer); };
    const get = async (k, fb) => (settings instanceof Error ? fb : (k in settings ? settings[k] : fb));
    const del = makeDeleteOperation(w, get, 'delete_path', () => 'Move this item to the Trash?\n');
    assert.deepEqual(await del('/x/a b'), expected);
    assert.equal(dialogs, asked);
    // A move to the Trash can be undone: its question keeps OK first.
    assert.ok(options.every((o) => o.irreversible === false));
    assert.equal(calls.filter((c) => c.cmd === 'delete_path').length, expected.error ? 0 : 1);
  }
  // A deletion for good starts on Cancel.
  const w = installDom();
  fakeHost(w, { delete_permanent: { success: true } });
  const options = [];
  w.confirmDialog = (msg, o) => { options.push(o); return Promise.resolve(null); };
  const forGood = makeDeleteOperation(w, async (k, fb) => fb, 'delete_permanent', () => 'Delete?\n', { irreversible: true });
  assert.deepEqual(await forGood('/x/a'), { success: false, cancelled: true, error: 'cancelled' });
  assert.deepEqual(options, [{ irreversible: true }]);
});

// A move the back end would refuse (an item already in the Trash) is told
// before any question: the check's refusal is the answer, nothing is asked.
test('a checked deletion says why before asking, and asks only about a move that can be made', async () => {
  const inTrash = '/h/.local/share/Trash/files/a.txt is already in the Trash: restore it or delete it permanently';
  const cases = [
    ['/h/.local/share/Trash/files/a.txt', { success: false, error: inTrash }, true, { success: false, error: inTrash }, 0, 1],
    ['/h/b.txt', { success: true }, true, { success: true }, 1, 2],
    ['/h/b.txt', { success: true }, null, { success: false, cancelled: true, error: 'cancelled' }, 1, 1],
  ];
  for (const [path, checked, answer, expected, asked, sent] of cases) {
    const w = installDom();
    const calls = fakeHost(w, { delete_path: (a) => (a.check === true ? checked : { success: true }) });
    let dialogs = 0;
    w.confirmDialog = () => { dialogs++; return Promise.resolve(answer); };
    const del = makeDeleteOperation(w, async (k, fb) => fb, 'delete_path', () => 'Move this item to the Trash?\n', { check: true });
    assert.deepEqual(await del(path), expected, path);
    assert.equal(dialogs, asked, path);
    const moves = calls.filter((c) => c.cmd === 'delete_path');
    assert.equal(moves.length, sent, path);
    assert.deepEqual(moves[0].args, { path, check: true });
  }
});

// A value is put in a text as it stands: "$&", "$'" and "{path}" in a path
// are the path's own characters, not patterns.
test('a picked path holding "$&" shows exactly in the status line', async () => {
  const picked = "/home/u/a$&b$'c$`d{path}e";
  const { w } = await bootPage({ replies: { pick_directory: picked } });
  const d = w.document;
  d.getElementById('btn-browse').click();
  await flush();
  assert.equal(d.getElementById('scan-path').value, picked);
  assert.equal(d.getElementById('tree-status').textContent, 'Selected: ' + picked);
});

test('Browse fills the scan box from the picker, or asks to type the path when refused', async () => {
  const picks = ['/picked', { success: false, error: 'No folder selected' }];
  const { w } = await bootPage({ replies: { pick_directory: () => picks.shift() ?? Promise.reject(new Error('refused')) } });
  const d = w.document;
  d.getElementById('btn-browse').click();
  await flush();
  assert.equal(d.getElementById('scan-path').value, '/picked');
  assert.equal(d.getElementById('tree-status').textContent, 'Selected: /picked');
  w.I18N.relabel();
  assert.equal(d.getElementById('tree-status').textContent, 'Selected: /picked', 're-labelling leaves a message alone');
  d.getElementById('btn-browse').click();
  await flush();
  assert.equal(d.getElementById('scan-path').value, '/picked');
  d.getElementById('btn-browse').click();
  await flush();
  assert.equal(d.getElementById('tree-status').textContent, 'Click to type path manually');
});

test('shortcuts need Ctrl or Meta without Alt and stay out of text fields', () => {
  const cases = [
    [{ key: 'l', ctrlKey: true }, 'BODY', 'focus-path'], [{ key: 'S', ctrlKey: true }, 'DIV', 'scan'],
    [{ key: 's', ctrlKey: true }, 'INPUT', null], [{ key: 'e', metaKey: true }, 'BUTTON', 'export'],
    [{ key: 'r', ctrlKey: true, altKey: true }, 'BODY', null], [{ key: '?', ctrlKey: true }, 'BODY', 'help'],
    [{ key: '/', ctrlKey: true, shiftKey: true }, 'BODY', 'help'], [{ key: '?' }, 'BODY', null],
    [{ key: 'f', ctrlKey: true }, 'SELECT', null],
  ];
  for (const [ev, tag, expected] of cases) assert.equal(shortcutAction(ev, tag), expected, JSON.stringify(ev) + tag);
});

test('Ctrl+? opens one shortcut help card, labelled by keys, closed by Escape', async () => {
  const { w } = await bootPage();
  const d = w.document;
  key(w, d.body, '?', { ctrlKey: true });
  key(w, d.body, '?', { ctrlKey: true });
  assert.equal(d.querySelectorAll('#shortcut-help-overlay').length, 1);
  assert.equal(d.querySelectorAll('#shortcut-help-overlay [data-i18n]').length, 9);
  key(w, d.body, 'Escape');
  assert.equal(d.getElementById('shortcut-help-overlay'), null);
});

test('the boot gives up after 30 s without a bridge and says so in the status line', async () => {
  const w = installDom();
  const clock = fakeClock(w);
  const outcome = waitForBridge(w);
  clock.tick(30000);
  assert.equal(await outcome, 'timeout');
  const w2 = installDom();
  fakeClock(w2);
  const later = waitForBridge(w2);
  w2[HOST_GLOBAL] = { invoke() {}, [READY_FLAG]: true };
  w2.dispatchEvent(new w2.Event(READY_EVENT));
  assert.equal(await later, 'ready');
});

test('a boot step that throws is reported in the status line and a dialog', async () => {
  const w = installDom();
  fakeHost(w, { ...BASE_REPLIES, load_settings: {} });
  publishServices(w, { showToast: installToasts(w), dialogs: installDialogs(w) });
  const parts = { ...STEPS, initTheme: () => { throw new Error('theme broke'); } };
  // The step fails before the first tables are in; the texts wait for them.
  const i18n = installI18n(w, { loadScript: tableLoader(w) });
  const orig = console.error;
  console.error = () => {};
  try {
    await bootApp(w, parts, { i18n });
  } finally {
    console.error = orig;
  }
  assert.equal(w.document.getElementById('tree-status').textContent, 'Init error: theme broke');
  assert.match(w.document.querySelector('.dlg-body').textContent, /^Vantorel failed to initialize\.\n\ntheme broke\n\n/);
});

test('low-disk warnings, the follow-symlinks toggle and dropped folders', async () => {
  const { w, calls, saves } = await bootPage({ settings: { follow_symlinks: true } });
  const d = w.document;
  calls.emit('low-disk-space', '/ has 4 % free');
  calls.emit('low-disk-space', '');
  assert.deepEqual([...d.querySelectorAll('.toast-warning .toast-message')].map((m) => m.textContent), ['? Low disk space: / has 4 % free']);
  const follow = d.getElementById('chk-follow-symlinks');
  assert.equal(follow.checked, true);
  follow.checked = false;
  follow.dispatchEvent(new w.Event('change'));
  await flush();
  assert.deepEqual(saves().at(-1), { follow_symlinks: false });
  assert.equal(d.getElementById('settings-follow-symlinks').checked, false);
  let scans = 0;
  d.getElementById('btn-scan').addEventListener('click', () => { scans++; });
  const drop = (file) => {
    const ev = new w.Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(ev, 'dataTransfer', { value: { items: [{ kind: 'file', getAsFile: () => file }] } });
    d.body.dispatchEvent(ev);
  };
  drop({ name: 'x' });
  assert.equal(scans, 0);
  assert.equal(d.getElementById('scan-path').value, '/home/u');
  drop({ name: 'music', path: '/srv/music' });
  assert.equal(d.getElementById('scan-path').value, '/srv/music');
  assert.equal(scans, 1);
});

test('a page kept undrawn for a command-line folder shows itself once, and the shell hears after the frame that shows it', async () => {
  const { revealLaunch, LAUNCH_REVEAL_MS } = await import('../../frontend/js/app/launch-scan.js');
  const painted = (calls) => calls.filter((c) => c.cmd === 'plugin:window|painted').length;
  const launched = (path) => {
    const w = installDom();
    w.document.documentElement.classList.add('launch-scan');
    if (path) w.__VANTOREL_LAUNCH__ = { path };
    const calls = fakeHost(w, { 'plugin:window|painted': true });
    const clock = fakeClock(w);
    showLaunchScan(w, w.__VANTOREL_LAUNCH__);
    return { w, calls, clock, undrawn: () => w.document.documentElement.classList.contains('launch-scan') };
  };

  // Shown by the scan flow: at once, in the caller's task; the shell hears
  // after the next frame, and only once.
  const shown = launched('/srv/data');
  shown.clock.tick(100);
  await flush();
  assert.equal(shown.undrawn(), true);
  assert.equal(painted(shown.calls), 0, 'nothing drawn yet');
  revealLaunch(shown.w);
  assert.equal(shown.undrawn(), false);
  assert.equal(painted(shown.calls), 0, 'the frame that shows the page comes first');
  shown.clock.tick(16);
  await flush();
  assert.equal(painted(shown.calls), 1);
  revealLaunch(shown.w);
  shown.clock.tick(LAUNCH_REVEAL_MS);
  await flush();
  assert.equal(painted(shown.calls), 1, 'told once');

  // Shown by nothing the scan flow did: at the latest after LAUNCH_REVEAL_MS,
  // with the scan's card; a page the flow showed keeps what it showed.
  const card = (w) => w.document.getElementById('progress-overlay').classList.contains('active');
  const late = launched('/srv/data');
  late.clock.tick(LAUNCH_REVEAL_MS - 1);
  assert.equal(late.undrawn(), true);
  late.clock.tick(20);
  await flush();
  assert.deepEqual([late.undrawn(), card(late.w), painted(late.calls)], [false, true, 1]);
  assert.equal(card(shown.w), false);

  // Without a folder the page draws as it boots, and the shell (which has
  // no stand-in up) hears nothing.
  const plain = launched(null);
  assert.equal(plain.undrawn(), false);
  plain.clock.tick(LAUNCH_REVEAL_MS * 2);
  await flush();
  assert.equal(painted(plain.calls), 0);
});
