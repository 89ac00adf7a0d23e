// The App Manager panel against a scripted host: loading, sorting, the quiet
// and loud update checks, Update All and uninstalling with a failure.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, BLANK_HTML } from '../../document-support.mjs';
import { fakeHost, deferred } from '../../host-support.mjs';
import { translateThroughWindow, servicesThroughWindow, pageTables } from '../../translator-support.mjs';

// This file's fakes of window.t / window.__, window.showToast and the
// dialogs are the page's translator and services.
translateThroughWindow();
servicesThroughWindow();

const w = installDom(BLANK_HTML);
const { openAppManager, installAppManager, OVERLAY_ID } = await import('../../../../frontend/js/tools/apps/app-manager.js');
const { publishApp } = await import('../../../../frontend/js/app/publish.js');
const { setPageLanguage } = await import('../../../../frontend/js/lib/format.js');
// A test that speaks another language leaves the page in its own again.
afterEach(() => setPageLanguage(null));

// English texts with their placeholders, so the checks read what a user reads.
const EN = {
  'appmgr.found': '{n} application(s) found', 'appmgr.total': '{n} app(s) · {size} total',
  'appmgr.total_filtered': '{n} of {total} app(s) · {size}', 'appmgr.updates_found': '{n} app(s) have updates available',
  'appmgr.up_to_date': 'All apps are up to date', 'appmgr.update_unsupported': 'Update check failed: {error}',
  'appmgr.update_all': 'Update All', 'appmgr.uninstall_done': 'Uninstalled: {done}, failed: {failed}',
  'appmgr.update_done': 'Updated: {done}, failed: {failed}', 'appmgr.failures_title': 'Some actions failed:',
  'appmgr.admin_hint': "If it still fails, retry with 'Uninstall as administrator'.",
  'appmgr.update_confirm': 'Update {n} application(s) now?', 'appmgr.update_running_warning': 'Running apps may be closed without saving.',
  'appmgr.self_update_skipped': 'Vantorel itself is updated via About > Check for Updates and was skipped.',
  'status.error_prefix': 'Error: ', 'status.error': 'Error', 'appmgr.no_matches': 'No apps match your filter.',
};
w.t = (key) => EN[key] ?? key;
w.__ = w.t;
const toasts = [];
const alerts = [];
const confirms = [];
w.showToast = (text, kind) => toasts.push([text, kind]);
w.alertDialog = (text) => { alerts.push(text); return Promise.resolve(); };
const confirmOptions = [];
w.confirmDialog = (text, options) => { confirms.push(text); confirmOptions.push(options); return Promise.resolve(true); };

const settle = async () => { for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0)); };
const doc = w.document;
const rowNames = () => [...doc.querySelectorAll('.am-item .am-name-text')].map((n) => n.textContent);
const status = () => doc.querySelector('.am-status').textContent;
const click = (sel) => doc.querySelector(sel).click();

const APPS = [
  { name: 'Alpha Tool', publisher: 'A', version: '1.0', install_size: 1536, install_date: '20240101', registry_key: 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\alpha', uninstall_string: 'alpha.exe /u', install_location: '/opt/alpha' },
  { name: 'beta <b>app</b>', publisher: 'B', version: '2.0', install_size: 1048576, install_date: '20230101', is_store_app: true },
  { name: 'Gamma Editor (x64)', publisher: 'C', version: '3.0', install_size: 10, install_date: '20250101' },
  { name: 'Vantorel', publisher: 'V', version: '1.0.0', install_size: 5, install_date: '' },
];
const UPDATES = [{ name: 'Gamma Editor', id: 'Gamma.Editor', available: '3.1', source: 'winget' },
  { name: 'Alpha Tool', id: 'Alpha.Tool', available: '1.1', source: '' }, { name: 'Vantorel', id: 'V.V', available: '9' }];

function reset() {
  toasts.length = 0; alerts.length = 0; confirms.length = 0;
  doc.getElementById(OVERLAY_ID)?.remove();
}

test('a load lists the rows, the quiet check marks updates without a toast, and size sorts largest first', async () => {
  reset();
  const calls = fakeHost({
    list_installed_apps: { success: true, data: APPS },
    check_app_updates: { success: true, data: { supported: true, updates: UPDATES } },
    get_app_icon: '',
  });
  publishApp(w, installAppManager(w));
  await w.app.openAppManager();
  assert.deepEqual(rowNames(), APPS.map((a) => a.name));
  assert.ok(!doc.querySelector('.am-item b'), 'names go in as text');
  assert.equal(status(), '3 app(s) have updates available');
  assert.equal(doc.querySelector('.am-update-btn').textContent, '⬆ Update All (3)');
  assert.deepEqual(toasts, []);
  assert.equal(doc.querySelector('.am-total').textContent, '4 app(s) · 1.00 MB total');
  assert.deepEqual([...doc.querySelectorAll('.am-update')].map((c) => c.textContent), ['⬆ 1.1', '', '⬆ 3.1', '⬆ 9']);
  click('.am-sort-col[data-key="size"]');
  assert.deepEqual(rowNames()[0], 'beta <b>app</b>');
  click('.am-sort-col[data-key="size"]');
  assert.deepEqual(rowNames()[0], 'Vantorel');
  const filter = doc.querySelector('.am-filter');
  filter.value = 'zzz';
  filter.dispatchEvent(new w.Event('input'));
  assert.equal(doc.querySelector('.am-no-match').textContent, 'No apps match your filter.');
  filter.value = ' ALPHA ';
  filter.dispatchEvent(new w.Event('input'));
  assert.equal(doc.querySelector('.am-total').textContent, '1 of 4 app(s) · 1.50 KB');
  assert.equal(calls.filter((c) => c.cmd === 'check_app_updates').length, 1);
});

test('Check for Updates pressed during the quiet check joins it: one request, no toast', async () => {
  reset();
  const held = deferred();
  const calls = fakeHost({ list_installed_apps: APPS, check_app_updates: () => held.promise });
  const opened = openAppManager(w);
  await settle();
  click('.am-check-updates');
  assert.equal(doc.querySelector('.am-check-updates').disabled, true);
  held.resolve({ supported: false, error: 'winget is not available: No such file or directory' });
  await opened;
  await settle();
  assert.equal(calls.filter((c) => c.cmd === 'check_app_updates').length, 1);
  assert.deepEqual(toasts, []);
  assert.equal(status(), 'Update check failed: winget is not available: No such file or directory');
  assert.equal(doc.querySelector('.am-check-updates').disabled, false);
  // Pressed alone, the check is loud.
  click('.am-check-updates');
  await settle();
  assert.deepEqual(toasts, [['Update check failed: winget is not available: No such file or directory', 'warning']]);
});

test('Update All: every update when nothing is ticked, only the ticked one otherwise, never this program', async () => {
  for (const tick of [null, 'Gamma Editor (x64)']) {
    reset();
    const calls = fakeHost({
      list_installed_apps: APPS,
      check_app_updates: { supported: true, updates: UPDATES },
      run_app_update: (a) => (a.id === 'Alpha.Tool' ? { success: false, error: 'installer exited with 1603' } : { success: true, data: { success: true, code: 0 } }),
    });
    await openAppManager(w);
    if (tick) [...doc.querySelectorAll('.am-item')].find((r) => r.textContent.includes(tick)).click();
    click('.am-update-btn');
    await settle();
    const ran = calls.filter((c) => c.cmd === 'run_app_update').map((c) => c.args);
    assert.equal(confirms.at(-1), `Update ${ran.length} application(s) now?\n\nRunning apps may be closed without saving.`);
    if (tick) {
      assert.deepEqual(ran, [{ id: 'Gamma.Editor', source: 'winget' }]);
      assert.equal(status(), 'Updated: 1, failed: 0');
      assert.deepEqual(toasts, [['Updated: 1, failed: 0', 'success']]);
    } else {
      assert.deepEqual(ran, [{ id: 'Alpha.Tool', source: '' }, { id: 'Gamma.Editor', source: 'winget' }]);
      assert.equal(status(), 'Updated: 1, failed: 1');
      assert.equal(doc.querySelector('.am-status').title, '• Alpha Tool: installer exited with 1603');
      assert.deepEqual(toasts, [[EN['appmgr.self_update_skipped'], 'info'], ['Updated: 1, failed: 1 – Alpha Tool', 'warning']]);
      assert.deepEqual(alerts, ['Some actions failed:\n\n• Alpha Tool: installer exited with 1603']);
      assert.equal(doc.querySelector('.am-update-btn').textContent, '⬆ Update All (2)');
    }
  }
});

test('uninstalling three with one failure removes two rows, reports the third with the administrator hint', async () => {
  reset();
  const calls = fakeHost({
    list_installed_apps: APPS.slice(0, 3).map((a) => (a.name.startsWith('Gamma') ? { ...a, uninstall_string: 'gamma /u' } : a)),
    check_app_updates: { supported: false, error: '' },
    uninstall_app: (a) => (a.name === 'Gamma Editor (x64)'
      ? { success: false, error: 'The uninstaller ended with code 1' }
      : { success: true, data: { success: true } }),
  });
  await openAppManager(w);
  click('.am-uninstall-btn');
  assert.deepEqual(toasts, [['toast.nothing_selected', 'warning']]);
  toasts.length = 0;
  click('.am-select-all');
  confirmOptions.length = 0;
  click('.am-uninstall-btn');
  await settle();
  assert.deepEqual(confirmOptions, [{ irreversible: true }], 'uninstalling starts on Cancel');
  const sent = calls.filter((c) => c.cmd === 'uninstall_app').map((c) => c.args);
  assert.deepEqual(sent[0], {
    name: 'Alpha Tool', uninstallString: 'alpha.exe /u', quietUninstall: '', isStoreApp: false,
    registryKey: APPS[0].registry_key, runAsAdmin: false, installLocation: '/opt/alpha', packageId: '', packageSource: '',
  });
  assert.equal(sent[1].isStoreApp, true);
  assert.equal(sent.length, 3);
  assert.deepEqual(toasts, [['Uninstalled: 2, failed: 1 – Gamma Editor (x64)', 'warning']]);
  assert.deepEqual(alerts, [`Some actions failed:\n\n• Gamma Editor (x64): The uninstaller ended with code 1\n\n${EN['appmgr.admin_hint']}`]);
  // Two went, so the panel loads again.
  assert.equal(calls.filter((c) => c.cmd === 'list_installed_apps').length, 2);
});

test('a failed load shows the error in the list and the status', async () => {
  reset();
  fakeHost({ list_installed_apps: { success: false, error: 'Failed to list apps: boom' } });
  await openAppManager(w);
  assert.equal(doc.querySelector('.am-empty').textContent, 'Error: Failed to list apps: boom');
  assert.equal(doc.querySelector('.am-status').className, 'am-status err');
  assert.equal(status(), 'Error');
  assert.equal(doc.querySelector('.am-uninstall-btn').disabled, true);
  // Escape answers a confirmation on top first; then it closes the panel.
  const confirmation = doc.createElement('div');
  confirmation.setAttribute('role', 'dialog');
  confirmation.setAttribute('aria-modal', 'true');
  doc.body.append(confirmation);
  doc.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.ok(doc.getElementById(OVERLAY_ID));
  confirmation.remove();
  doc.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Escape' }));
  assert.equal(doc.getElementById(OVERLAY_ID), null);
});

// A package of the system's package manager has no uninstall command here:
// its row offers no uninstall and says why; dates read as dates.
test('rows that cannot be uninstalled here say why; dates show as dates', async () => {
  reset();
  const deb = { name: 'libfoo', publisher: 'Debian', version: '1', install_size: 10, install_date: '' };
  fakeHost({ list_installed_apps: { success: true, data: [...APPS, deb] }, check_app_updates: { success: true, data: { supported: false, updates: [] } }, get_app_icon: '' });
  publishApp(w, installAppManager(w));
  await w.app.openAppManager();
  await settle();
  const rows = [...doc.querySelectorAll('.am-item')];
  const byName = (n) => rows.find((r) => r.querySelector('.am-name-text').textContent === n);
  const box = (n) => byName(n).querySelector('input[type="checkbox"]');
  assert.equal(byName('libfoo').querySelector('.am-no-uninstall').textContent, 'appmgr.not_here');
  // The note is a line of its own under the name, which keeps the row's width.
  assert.deepEqual([...byName('libfoo').querySelector('.am-name-lines').children].map((c) => c.className), ['am-name-text', 'am-no-uninstall']);
  assert.equal(byName('Alpha Tool').querySelector('.am-no-uninstall'), null);
  assert.equal(byName('beta <b>app</b>').querySelector('.am-no-uninstall'), null);
  assert.equal(byName('Alpha Tool').querySelector('.am-date').textContent, '2024-01-01');
  box('libfoo').click();
  click('.am-uninstall-btn');
  await settle();
  assert.deepEqual([confirms, toasts], [[], [['appmgr.not_here', 'info']]], 'nothing to send: no question, the reason');
});

// The administrator question speaks of the desktop's own authentication
// dialog, in every language, and never of another system's prompt.
test('the administrator confirmation names the desktop authentication in every language', async () => {
  const TEXTS = pageTables();
  const { CODES } = await import('../../../../frontend/js/i18n/i18n-core.js');
  assert.match(TEXTS.en['appmgr.uninstall_admin_confirm'], /authenticat/i);
  for (const code of CODES) {
    const text = TEXTS[code]['appmgr.uninstall_admin_confirm'];
    assert.doesNotMatch(text, /Windows|UAC/, `${code}: ${text}`);
    assert.ok(text.includes('{n}'), `${code}: the count`);
  }
});

// Sizes and counts are written by the page's one formatter in the page's
// language: a German page reads "1,50 KB" and "1.234", as every other view.
test('sizes and counts follow the page\'s language', async () => {
  const many = Array.from({ length: 1234 }, (_, i) => ({ name: 'app ' + String(i).padStart(4, '0'), install_size: i === 0 ? 1536 : 0 }));
  for (const [lang, firstSize, total, found] of [
    ['en', '1.50 KB', '1,234 app(s) · 1.50 KB total', '1,234 application(s) found'],
    ['de', '1,50 KB', '1.234 app(s) · 1,50 KB total', '1.234 application(s) found'],
  ]) {
    reset();
    setPageLanguage(() => lang);
    fakeHost({ list_installed_apps: { success: true, data: many }, check_app_updates: { success: true, data: { supported: false, updates: [] } }, get_app_icon: '' });
    const statuses = [];
    const seen = new w.MutationObserver((records) => { for (const r of records) for (const n of r.addedNodes) statuses.push(n.textContent); });
    const opening = openAppManager(w);
    seen.observe(doc.querySelector('.am-status'), { childList: true, characterData: true, subtree: true });
    await opening;
    seen.disconnect();
    assert.equal(doc.querySelector('.am-item .am-size').textContent, firstSize, lang);
    assert.equal(doc.querySelector('.am-total').textContent, total, lang);
    assert.ok(statuses.includes(found), `${lang}: ${statuses.join(' / ')}`);
  }
  delete w.I18N;
});

// An icon the back end could not draw now (its decoders busy, or none could
// start) is asked again with the pictures' back-off, the fallback standing
// in meanwhile; only a drawn icon or the empty text (none) is kept.
test('an icon the decoders could not draw now is asked again, not kept as none', async () => {
  reset();
  const saved = { setTimeout: w.setTimeout, clearTimeout: w.clearTimeout, setInterval: w.setInterval, clearInterval: w.clearInterval, requestAnimationFrame: w.requestAnimationFrame };
  const { fakeClock } = await import('../../document-support.mjs');
  const clock = fakeClock(w);
  try {
    const ICON = 'data:image/png;base64,QUJD';
    const answers = {
      editor: [{ success: false, error: 'busy' }, { success: false, error: 'picture decoder could not start' }, ICON],
      '/usr/share/pixmaps/tool.png': [ICON],
      nothing: [''],
    };
    const calls = fakeHost({
      list_installed_apps: { success: true, data: Object.keys(answers).map((icon, i) => ({ name: 'app ' + i, icon_path: icon })) },
      check_app_updates: { success: true, data: { supported: false, updates: [] } },
      get_app_icon: ({ path }) => answers[path].shift(),
    });
    publishApp(w, installAppManager(w));
    w.app.openAppManager();
    const shown = () => [...doc.querySelectorAll('img.am-icon')].map((img) => (img.hidden ? 'fallback' : img.getAttribute('src')));
    await settle();
    assert.deepEqual(shown(), ['fallback', ICON, 'fallback'], 'the fallback while the icon is asked again');
    for (let i = 0; i < 20; i++) {
      clock.tick(100);
      await settle();
    }
    assert.deepEqual(shown(), [ICON, ICON, 'fallback']);
    assert.deepEqual(calls.filter((c) => c.cmd === 'get_app_icon').map((c) => c.args.path),
      ['editor', '/usr/share/pixmaps/tool.png', 'nothing', 'editor', 'editor']);
  } finally {
    Object.assign(w, saved);
  }
});

// jsdom lays nothing out: a figure cell is given the widths the window would
// measure, its text's and its box's, as a narrow panel draws it.
const measured = (cell, textWidth, boxWidth) => {
  Object.defineProperty(cell, 'scrollWidth', { value: textWidth, configurable: true });
  Object.defineProperty(cell, 'clientWidth', { value: boxWidth, configurable: true });
};

test('a version, size or date its column cuts ends in an ellipsis and shows whole under the pointer', async () => {
  reset();
  fakeHost({ list_installed_apps: { success: true, data: APPS }, check_app_updates: { success: true, data: { supported: false, updates: [] } }, get_app_icon: '' });
  publishApp(w, installAppManager(w));
  await w.app.openAppManager();
  await settle();
  const row = [...doc.querySelectorAll('.am-item')].find((r) => r.querySelector('.am-name-text').textContent === 'Alpha Tool');
  const cells = ['.am-version', '.am-size', '.am-date'].map((s) => row.querySelector(s));
  // [what, the text's width, the box's width, the tooltip]
  const cases = [['cut', 120, 40, (c) => c.textContent], ['as wide as its box', 40, 40, () => null], ['narrower', 20, 80, () => null]];
  for (const [what, text, box, tip] of cases) {
    for (const cell of cells) {
      assert.ok(cell.classList.contains('figure-cell'), cell.className);
      measured(cell, text, box);
      cell.dispatchEvent(new w.MouseEvent('mouseover', { bubbles: true }));
      assert.equal(cell.getAttribute('title'), tip(cell), `${cell.className}: ${what}`);
    }
  }
  assert.deepEqual(cells.map((c) => c.textContent), ['1.0', '1.50 KB', '2024-01-01']);
  // Over a figure that fits, the row's own tooltip (where it is installed) shows.
  assert.equal(row.title, '/opt/alpha');
});
