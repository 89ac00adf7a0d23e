// Page chrome: toasts, dialogs and the focus trap, splitter sizes, themes
// and the error boundary.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { installDom, fakeHost, fakeClock, flush, key } from './document-support.mjs';
import { translateThroughWindow, servicesThroughWindow, englishFor } from './translator-support.mjs';

// This file's fakes of window.t / window.__, window.showToast and the
// dialogs are the page's translator and services.
translateThroughWindow();
servicesThroughWindow();

const { installToasts, toastSpec } = await import('../../frontend/js/ui/toast.js');
const { installDialogs, trapFocus, accessibleName, showPanel, panelFrame } = await import('../../frontend/js/ui/dialogs.js');
const { leftWidth, diagramHeight, topfilesHeight } = await import('../../frontend/js/ui/splitters.js');
const { initTheme, applyAccent } = await import('../../frontend/js/ui/theme.js');
const { publishServices } = await import('../../frontend/js/app/publish.js');
const { installErrorBoundary, errorMessage, isBenignNotice } = await import('../../frontend/js/ui/error-boundary.js');
const { makeSettingsApi } = await import('../../frontend/js/host/settings-store.js');
const { guardOverlayFocus } = await import('../../frontend/js/app/boot-ui.js');

const toastsOf = (w) => [...w.document.querySelectorAll('#toast-container .toast')];

// The real page with its overlay styles: its tip, settings and About cards
// are dialogs kept hidden.
function styledPage() {
  const w = installDom();
  w.t = englishFor('dialog.ok', 'dialog.cancel', 'dialog.yes', 'dialog.no');
  const css = w.document.createElement('style');
  css.textContent = readFileSync(new URL('../../frontend/css/overlays.css', import.meta.url), 'utf8');
  w.document.head.append(css);
  return w;
}

test('toast kinds pick their time and glyph; an action label keeps a toast 10 s', () => {
  const cases = [
    [['error'], { ms: 6000, glyph: '✖' }], [['success'], { ms: 4000, glyph: '✓' }],
    [['info'], { ms: 4000, glyph: 'ℹ' }], [['warning'], { ms: 4000, glyph: '⚠' }],
    [['odd'], { ms: 4000, glyph: 'ℹ' }], [['error', { label: 'Undo' }], { ms: 10000, glyph: '✖' }],
  ];
  for (const [args, expected] of cases) assert.deepEqual(toastSpec(...args), expected, args[0]);
});

test('a fourth toast evicts the oldest at once and the newest stays last', () => {
  const w = installDom();
  fakeClock(w);
  const show = installToasts(w);
  for (const m of ['one', 'two', 'three', 'four']) show(m, 'info');
  assert.deepEqual(toastsOf(w).map((t) => t.querySelector('.toast-message').textContent), ['two', 'three', 'four']);
});

test('a toast shows markup as text and offers an action only with a function', () => {
  const w = installDom();
  fakeClock(w);
  const show = installToasts(w);
  show('<img src=x onerror=alert(1)>', 'error');
  show('no action', 'info', { label: 'Undo', onClick: 'nope' });
  const [first, second] = toastsOf(w);
  assert.equal(first.querySelector('img'), null);
  assert.equal(first.querySelector('.toast-message').textContent, '<img src=x onerror=alert(1)>');
  assert.equal(second.querySelector('.toast-action'), null);
  let clicked = 0;
  show('with action', 'success', { label: 'Undo', onClick: () => { clicked++; } });
  toastsOf(w).at(-1).querySelector('.toast-action').click();
  assert.equal(clicked, 1);
  assert.equal(toastsOf(w).at(-1).classList.contains('toast-spent'), true);
});

// The action acts once: the toast stays under the pointer, spent, and a
// second click there (a double click) does nothing more. The
// caller's hold takes a toast away before its time.
test('a toast\'s action acts once, and its caller can take it away', () => {
  const w = installDom();
  fakeClock(w);
  const show = installToasts(w);
  let clicked = 0;
  const held = show('undo me', 'info', { label: 'Undo', onClick: () => { clicked++; } });
  const button = toastsOf(w).at(-1).querySelector('.toast-action');
  button.click();
  button.click();
  assert.equal(clicked, 1);
  assert.equal(held.shown(), false);
  const other = show('offer', 'info', { label: 'Undo', onClick: () => { clicked++; } });
  assert.equal(other.shown(), true);
  other.dismiss();
  assert.equal(other.shown(), false);
  assert.equal(toastsOf(w).at(-1).classList.contains('toast-leaving'), true);
  assert.equal(clicked, 1);
});

// Three Undo toasts, the newest on top (the stack is drawn bottom up, so a
// toast's place is how many stand before it). Undo clicked twice at one
// place, 250 ms apart, on any of them: the first click spends its toast,
// which stays where it is, greyed, its button disabled, saying it acts; the
// outcome that comes as a new toast moves nothing while the pointer is on
// the stack, so the second click lands on nothing. Once the pointer leaves,
// the stack closes up.
test('Undo clicked twice on any of three toasts acts once, on its own item', async () => {
  for (const [k, which] of [[0, 'oldest'], [1, 'middle'], [2, 'newest']]) {
    const w = installDom();
    const clock = fakeClock(w);
    const show = installToasts(w);
    const restored = [];
    for (const name of ['a', 'b', 'c']) {
      show('Moved ' + name, 'info', {
        label: 'Undo', busyLabel: 'Undoing…', doneLabel: 'Undone',
        onClick: async () => { restored.push(name); show('Restored 1 item(s)', 'success'); return true; },
      });
    }
    clock.tick(20);
    const box = w.document.getElementById('toast-container');
    const target = toastsOf(w)[k];
    const place = [...box.children].indexOf(target);
    // A click at the place: on the action button of what stands there, on
    // the toast itself when it has none or is only a place kept.
    const clickAt = () => {
      const at = box.children[place];
      const button = at && at.querySelector('.toast-action');
      (!button || at.classList.contains('toast-gone') ? at : button)?.click();
    };
    target.querySelector('.toast-action').dispatchEvent(new w.MouseEvent('mouseover', { bubbles: true }));
    clickAt();
    assert.equal(target.querySelector('.toast-action').textContent, 'Undoing…', which + ': says it acts');
    await flush();
    clock.tick(250);
    assert.equal(box.children[place], target, which + ': the spent toast keeps its place');
    assert.equal(target.classList.contains('toast-spent'), true, which);
    const button = target.querySelector('.toast-action');
    assert.equal(button.getAttribute('aria-disabled'), 'true', which);
    assert.equal(button.textContent, 'Undone', which + ': says what it did');
    clickAt();
    await flush();
    clock.tick(20000);
    assert.deepEqual(restored, [['a', 'b', 'c'][k]], which + ': only its own item comes back');
    assert.ok(box.children.length > 0, which + ': places kept while the pointer is on the stack');
    target.dispatchEvent(new w.MouseEvent('mouseout', { bubbles: true, relatedTarget: w.document.body }));
    assert.deepEqual([...box.children].filter((t) => t.classList.contains('toast-gone')), [], which + ': the stack closes up');
  }
});

// Toasts that go by their time or are pushed out by a fourth keep their
// place while the pointer is on the stack: none moves under it.
test('nothing in the stack moves while the pointer is on it', () => {
  const w = installDom();
  const clock = fakeClock(w);
  const show = installToasts(w);
  show('short', 'info');
  show('long', 'error');
  show('held', 'info', { label: 'Undo', onClick: () => {} });
  clock.tick(20);
  const box = w.document.getElementById('toast-container');
  const held = toastsOf(w)[2];
  held.dispatchEvent(new w.MouseEvent('mouseover', { bubbles: true }));
  held.dispatchEvent(new w.MouseEvent('mouseenter'));
  clock.tick(4400);
  show('fourth', 'info');
  clock.tick(2000);
  assert.equal([...box.children].indexOf(held), 2, 'the hovered toast stands where it stood');
  assert.deepEqual(toastsOf(w).filter((t) => !t.classList.contains('toast-gone')).map((t) => t.querySelector('.toast-message').textContent),
    ['held', 'fourth']);
  held.dispatchEvent(new w.MouseEvent('mouseout', { bubbles: true, relatedTarget: null }));
  assert.deepEqual(toastsOf(w).map((t) => t.querySelector('.toast-message').textContent), ['held', 'fourth']);
});

test('hovering keeps a toast past its time and leaving gives it its full time again', () => {
  const w = installDom();
  const clock = fakeClock(w);
  installToasts(w)('hover me', 'info');
  const [t] = toastsOf(w);
  clock.tick(20);
  assert.ok(t.classList.contains('toast-visible'));
  t.dispatchEvent(new w.MouseEvent('mouseenter'));
  clock.tick(10000);
  assert.ok(t.isConnected && !t.classList.contains('toast-leaving'));
  t.dispatchEvent(new w.MouseEvent('mouseleave'));
  clock.tick(3999);
  assert.ok(!t.classList.contains('toast-leaving'));
  clock.tick(1);
  assert.ok(t.classList.contains('toast-leaving'));
  clock.tick(300);
  assert.equal(t.isConnected, false);
});

test('a toast without an action and with the time ended leaves after 300 ms', () => {
  const w = installDom();
  const clock = fakeClock(w);
  installToasts(w)('bye', 'error');
  clock.tick(5999);
  assert.equal(toastsOf(w).length, 1);
  clock.tick(301);
  assert.equal(toastsOf(w).length, 0);
});

test('confirm answers true or null, never false; prompt answers the field on Enter', async () => {
  const w = styledPage();
  publishServices(w, { dialogs: installDialogs(w) });
  const c = w.confirmDialog('Delete?');
  w.document.querySelectorAll('.dlg-btn')[0].click();
  assert.equal(await c, null);
  const c2 = w.confirmDialog('Delete?');
  assert.equal(w.document.activeElement.textContent, 'OK');
  w.document.querySelector('.dlg-btn-primary').click();
  assert.equal(await c2, true);
  const p = w.promptDialog('Name?', 'draft');
  const field = w.document.querySelector('.dlg-input');
  assert.equal(w.document.activeElement, field);
  field.value = 'final';
  key(w, field, 'Enter');
  assert.equal(await p, 'final');
  assert.equal(w.document.querySelectorAll('.dlg-overlay').length, 0);
});

// A question never stacks on another: a second one waits until the first
// is answered. One Escape answers every open question with no, the one
// shown and those waiting; a message waiting behind them still shows, for
// it says something the user has not read.
test('a second dialog waits for the first; one Escape answers every open question', async () => {
  const w = styledPage();
  publishServices(w, { dialogs: installDialogs(w) });
  const buttons = () => [...w.document.querySelectorAll('.dlg-btn')].map((x) => x.textContent);
  const answers = [];
  const a = w.confirmDialog('first').then((v) => answers.push(['first', v]));
  const b = w.yesNoDialog('second').then((v) => answers.push(['second', v]));
  const c = w.alertDialog('third').then((v) => answers.push(['third', v]));
  const d = w.promptDialog('fourth', 'x').then((v) => answers.push(['fourth', v]));
  assert.deepEqual(buttons(), ['Cancel', 'OK']);
  key(w, w.document.body, 'Escape');
  await Promise.all([a, b, d]);
  assert.deepEqual(answers, [['first', null], ['second', null], ['fourth', null]]);
  assert.deepEqual(buttons(), ['OK'], 'the message waiting behind them shows');
  assert.equal(w.document.querySelector('.dlg-body').textContent, 'third');
  key(w, w.document.activeElement, 'Escape');
  await c;
  assert.deepEqual(answers.at(-1), ['third', null]);
  assert.equal(w.document.querySelectorAll('.dlg-overlay').length, 0);
  // Answered by a click, the next one shows as before.
  const e = w.confirmDialog('fifth');
  const f = w.confirmDialog('sixth');
  w.document.querySelector('.dlg-btn-primary').click();
  assert.equal(await e, true);
  assert.equal(w.document.querySelector('.dlg-body').textContent, 'sixth');
  w.document.querySelector('.dlg-btn-primary').click();
  assert.equal(await f, true);
});

// What cannot be undone starts on Cancel: a stray Enter answers no.
test('an irreversible confirmation starts on Cancel; a plain one on OK', async () => {
  const w = styledPage();
  publishServices(w, { dialogs: installDialogs(w) });
  const cases = [[{ irreversible: true }, 'Cancel', null], [{}, 'OK', true], [undefined, 'OK', true]];
  for (const [options, focused, answer] of cases) {
    const asked = w.confirmDialog('Empty the Trash?', options);
    const at = w.document.activeElement;
    assert.equal(at.textContent, focused, JSON.stringify(options));
    // Enter on a button is that button's: the browser presses it.
    assert.equal(key(w, at, 'Enter').defaultPrevented, false);
    at.click();
    assert.equal(await asked, answer, JSON.stringify(options));
  }
});

test('Escape closes a tool panel unless a shown confirmation sits on top', async () => {
  const w = styledPage();
  publishServices(w, { dialogs: installDialogs(w) });
  const { overlay } = panelFrame(w.document, { overlayId: 'p', titleId: 'p-title', title: 'Panel' });
  let closed = 0;
  const takeDown = showPanel(w, overlay, () => { closed++; });
  key(w, w.document.body, 'Escape');
  assert.equal(closed, 1, 'hidden dialog cards are no confirmation');
  const answer = w.yesNoDialog('Sure?');
  key(w, w.document.body, 'Escape');
  assert.equal(await answer, null);
  assert.equal(closed, 1, 'Escape answered the confirmation only');
  // The About box (held by the page while shown) opened over the panel
  // answers Escape first.
  guardOverlayFocus(w);
  const about = w.document.getElementById('about-overlay');
  about.classList.add('active');
  await flush();
  key(w, w.document.body, 'Escape');
  assert.equal(closed, 1, 'the shown About box is on top');
  assert.equal(about.classList.contains('active'), false);
  await flush();
  key(w, w.document.body, 'Escape');
  assert.equal(closed, 2, 'then the panel');
  takeDown();
});

test('a dialog shows its message as text and is named by its first line', () => {
  const w = installDom();
  publishServices(w, { dialogs: installDialogs(w) });
  w.alertDialog('<b>file</b>\nsecond line');
  const overlay = w.document.querySelector('.dlg-overlay');
  assert.equal(overlay.querySelector('b'), null);
  assert.equal(overlay.getAttribute('aria-label'), '<b>file</b>');
  assert.equal(accessibleName(''), 'Dialog');
  assert.equal(accessibleName('x'.repeat(200)).length, 120);
});

test('the focus trap wraps Tab and Shift+Tab and releases cleanly', () => {
  const w = installDom('<body><button id=out>o</button><div id=c><button id=a>a</button><input id=b><button id=d disabled>d</button></div></body>');
  const d = w.document;
  const release = trapFocus(d.getElementById('c'), w);
  d.getElementById('b').focus();
  assert.equal(key(w, d.activeElement, 'Tab').defaultPrevented, true);
  assert.equal(d.activeElement.id, 'a');
  key(w, d.activeElement, 'Tab', { shiftKey: true });
  assert.equal(d.activeElement.id, 'b');
  d.getElementById('out').focus();
  key(w, d.activeElement, 'Tab');
  assert.equal(d.activeElement.id, 'a');
  release();
  d.getElementById('b').focus();
  assert.equal(key(w, d.activeElement, 'Tab').defaultPrevented, false);
  assert.doesNotThrow(() => trapFocus(null, w)());
});

test('splitter sizes stay within their limits', () => {
  const cases = [
    [leftWidth(400, 5000, 1200), 900], [leftWidth(400, -5000, 1200), 200], [leftWidth(300, 50, 450), 200],
    [diagramHeight(300, 50, 800), 250], [diagramHeight(300, -1000, 800), 720], [diagramHeight(300, 1000, 800), 80],
    [topfilesHeight(150, -400, 500), 280], [topfilesHeight(150, 400, 500), 60], [topfilesHeight(150, -10, 200), 60],
  ];
  for (const [actual, expected] of cases) assert.equal(actual, expected);
});

function themeBoot(settings, { light = false } = {}) {
  const w = installDom();
  w.matchMedia = (q) => ({ matches: light && q.includes('light') });
  const calls = fakeHost(w, { load_settings: { ...settings }, save_settings: { success: true } });
  const setLocale = [];
  w.I18N = { setLocale: (c, o) => setLocale.push([c, o]) };
  w.t = (k) => k;
  const api = makeSettingsApi();
  return { w, calls, setLocale, run: () => initTheme(w, api.getSetting, api.setSetting, { i18n: w.I18N, diagram: () => w.__diagram }) };
}

test('theme: absent or null is dark, auto follows a light system, a click stores the explicit choice', async () => {
  const cases = [[{}, false, false], [{ theme: null }, true, false], [{ theme: 'auto' }, true, true], [{ theme: 'light' }, false, true]];
  for (const [settings, systemLight, expected] of cases) {
    const { w, run } = themeBoot(settings, { light: systemLight });
    await run();
    assert.equal(w.document.body.classList.contains('light-theme'), expected, JSON.stringify(settings));
    const btn = w.document.getElementById('btn-theme');
    assert.equal(btn.textContent, expected ? '☀' : '☾');
    assert.equal(btn.getAttribute('data-i18n-title'), expected ? 'theme.toggle.dark' : 'theme.toggle.light');
  }
  const { w, calls, run } = themeBoot({ theme: 'auto' }, { light: true });
  await run();
  w.document.getElementById('btn-theme').click();
  await flush();
  assert.deepEqual(calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args), [{ settings: { theme: 'dark' } }]);
});

test('theme: a stored language is applied without storing it again, an unknown diagram theme reads as fairy', async () => {
  const { w, calls, setLocale, run } = themeBoot({ language: 'fr', diagram_theme: 'neon' });
  const themes = [];
  w.__diagram = { setTheme: (n) => themes.push(n) };
  await run();
  assert.deepEqual(setLocale, [['fr', { persist: false }]]);
  assert.deepEqual(themes, ['fairy']);
  assert.equal(w.document.querySelector('.theme-btn[data-theme="fairy"]').style.borderColor, 'rgb(255, 255, 255)');
  assert.equal(calls.filter((c) => c.cmd === 'save_settings').length, 0);
  assert.equal(w.document.getElementById('theme-hint').getAttribute('data-i18n'), 'diagram.theme_hint');
});

test('the error boundary toasts each error, marks the status line and banners from the third on', () => {
  const w = installDom();
  fakeClock(w);
  publishServices(w, { showToast: installToasts(w) });
  w.t = englishFor('toast.failed', 'error.repeated', 'dialog.reload', 'status.error_prefix');
  const boundary = installErrorBoundary(w);
  publishServices(w, { errorBoundary: boundary });
  const report = boundary.report;
  const orig = console.error;
  console.error = () => {};
  try {
    report('uncaught', new Error('one'));
    report('uncaught', 'two');
    assert.equal(w.document.querySelector('.error-banner'), null);
    report('unhandledrejection', { reason: 'three' });
    const banner = w.document.querySelector('.error-banner');
    assert.equal(banner.querySelector('[data-eb-msg]').textContent, 'Vantorel hit repeated errors: three');
    assert.equal(banner.querySelector('button').textContent, 'Reload');
    report('uncaught', new Error('<i>four</i>'));
    assert.equal(w.document.querySelectorAll('.error-banner').length, 1);
    assert.equal(banner.querySelector('[data-eb-msg]').textContent, 'Vantorel hit repeated errors: <i>four</i>');
    assert.deepEqual(toastsOf(w).map((t) => t.querySelector('.toast-message').textContent),
      ['Failed: two', 'Failed: three', 'Failed: <i>four</i>']);
    assert.equal(w.document.querySelector('.status-bar').textContent, 'Error: <i>four</i>');
    w.__errorBoundary.reset();
    assert.equal(w.document.querySelector('.error-banner'), null);
  } finally {
    console.error = orig;
  }
  assert.equal(errorMessage(new Error('x'.repeat(500))).length, 300);
  assert.equal(errorMessage(null), 'Unknown error');
});

const { installSplitters } = await import('../../frontend/js/ui/splitters.js');
const { installColumnResize, resetColumnWidths } = await import('../../frontend/js/ui/column-resize.js');

function layoutHost(w, layout) {
  const store = { layout };
  const calls = fakeHost(w, {
    load_settings: () => JSON.parse(JSON.stringify(store)),
    save_settings: (a) => { Object.assign(store, a.settings); return { success: true }; },
  });
  return { store, saves: () => calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args.settings) };
}

const mouse = (w, target, type, x = 0, y = 0) => target.dispatchEvent(new w.MouseEvent(type, { bubbles: true, clientX: x, clientY: y }));

test('splitters restore stored sizes and save theirs into layout, keeping its other members', async () => {
  const w = installDom();
  const { store, saves } = layoutHost(w, { left_width: 640, topfiles_height: 300, col_widths: { name: '220px' } });
  await installSplitters(w);
  const d = w.document;
  assert.equal(d.getElementById('left-column').style.width, '640px');
  assert.ok(d.getElementById('topfiles-card').classList.contains('tf-pinned'));
  mouse(w, d.getElementById('v-splitter'), 'mousedown', 100);
  mouse(w, d, 'mousemove', 50);
  mouse(w, d, 'mouseup');
  await flush();
  assert.deepEqual(saves().length, 1);
  assert.deepEqual(store.layout, { left_width: 200, topfiles_height: 300, col_widths: { name: '220px' } });
  d.getElementById('v-splitter').dispatchEvent(new w.MouseEvent('dblclick', { bubbles: true }));
  assert.equal(d.getElementById('left-column').style.width, '');
});

test('column widths are saved when a column drag ends, not on every click; Reset View forgets them', async () => {
  const w = installDom();
  const clock = fakeClock(w);
  const { store, saves } = layoutHost(w, { left_width: 640 });
  const d = w.document;
  // The rows' room, which jsdom does not lay out.
  Object.defineProperty(d.getElementById('tree-scroll'), 'clientWidth', { value: 700 });
  installColumnResize(w);
  const table = (col) => d.getElementById('tree-container').style.getPropertyValue('--col-' + col);
  assert.deepEqual([table('size'), table('name')], ['80px', '340px']);
  mouse(w, d.body, 'mouseup');
  await flush();
  assert.equal(saves().length, 0);
  const handle = d.querySelector('.tree-col-sort[data-col="size"] .col-resize');
  mouse(w, handle, 'mousedown', 100);
  mouse(w, d, 'mousemove', 10);
  clock.tick(16);
  // The headings and the rows read the same widths: the name column takes what the size column gave.
  assert.deepEqual([table('size'), table('name')], ['40px', '380px']);
  mouse(w, d, 'mouseup');
  await flush();
  assert.deepEqual(store.layout, { left_width: 640, col_widths: { size: '40px' } });
  mouse(w, d.body, 'mouseup');
  await flush();
  assert.equal(saves().length, 1);
  await resetColumnWidths(w);
  assert.deepEqual([table('size'), table('name')], ['80px', '340px']);
  assert.deepEqual(store.layout, { left_width: 640 });
});

// A heading narrowed below its label ends it in an ellipsis (layout.css) and
// tells it whole in its tooltip; jsdom measures nothing, so the label's
// widths are given as the window would measure them.
test('a heading cut by its column tells its whole label under the pointer', () => {
  const w = installDom();
  fakeClock(w);
  layoutHost(w, {});
  const d = w.document;
  Object.defineProperty(d.getElementById('tree-scroll'), 'clientWidth', { value: 700 });
  installColumnResize(w);
  const label = d.querySelector('.tree-col-sort[data-col="files"] > span');
  assert.ok(label.textContent.length > 0);
  for (const [textWidth, boxWidth, tip] of [[45, 30, label.textContent], [30, 30, null], [20, 60, null]]) {
    Object.defineProperty(label, 'scrollWidth', { value: textWidth, configurable: true });
    Object.defineProperty(label, 'clientWidth', { value: boxWidth, configurable: true });
    label.dispatchEvent(new w.MouseEvent('mouseover', { bubbles: true }));
    assert.equal(label.getAttribute('title'), tip, `${textWidth} px of text in ${boxWidth} px`);
  }
});

test('the resize observer notice is no error: no toast, no status line, no banner', () => {
  const w = installDom();
  fakeClock(w);
  publishServices(w, { showToast: installToasts(w) });
  const boundary = installErrorBoundary(w);
  publishServices(w, { errorBoundary: boundary });
  const report = boundary.report;
  const before = w.document.querySelector('.status-bar') && w.document.querySelector('.status-bar').textContent;
  for (let k = 0; k < 3; k++) {
    report('uncaught', 'ResizeObserver loop completed with undelivered notifications.');
    w.dispatchEvent(new w.ErrorEvent('error', { message: 'ResizeObserver loop limit exceeded' }));
  }
  assert.equal(toastsOf(w).length, 0);
  assert.equal(w.document.querySelector('.error-banner'), null);
  assert.equal(w.document.querySelector('.status-bar') && w.document.querySelector('.status-bar').textContent, before);
  assert.equal(isBenignNotice(new Error('ResizeObserver is not defined')), false, 'a real error about the observer still counts');
});

test('Scan and "Start scan" take the accent colour in both themes', () => {
  const w = installDom();
  const css = w.document.createElement('style');
  css.textContent = readFileSync(new URL('../../frontend/css/toolbar.css', import.meta.url), 'utf8');
  w.document.head.append(css);
  // Every background the primary-button rules give the buttons, in either theme.
  const backgrounds = (light) => {
    w.document.body.classList.toggle('light-theme', light);
    const out = [];
    for (const id of ['btn-scan', 'welcome-scan-btn']) {
      const button = w.document.getElementById(id);
      for (const rule of css.sheet.cssRules) {
        if (!rule.selectorText || !rule.selectorText.includes('primary') || !button.matches(rule.selectorText)) continue;
        for (const m of rule.cssText.matchAll(/background(?:-color|-image)?:\s*([^;]+)/g)) out.push(id + ' ' + m[1]);
      }
    }
    return out;
  };
  for (const light of [false, true]) {
    const found = backgrounds(light);
    assert.equal(new Set(found.map((b) => b.split(' ')[0])).size, 2, JSON.stringify(found));
    for (const b of found) assert.match(b, /var\(--accent\)/, (light ? 'light: ' : 'dark: ') + b);
  }
});

test('the accent colour shows in the light theme too', () => {
  const w = installDom();
  w.document.body.classList.add('light-theme');
  applyAccent(w.document, '#ff00aa');
  assert.equal(w.document.body.style.getPropertyValue('--accent'), '#ff00aa');
  assert.equal(w.document.documentElement.style.getPropertyValue('--accent'), '#ff00aa');
});
