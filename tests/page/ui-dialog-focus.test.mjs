// The one focus helper of the page's dialogs and panels: focus in on opening,
// Tab kept inside, Escape and Enter, focus back to the opener.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, key } from './document-support.mjs';

const { holdFocus, showPanel, panelFrame, installDialogs } = await import('../../frontend/js/ui/dialogs.js');
const { showErrorBadge } = await import('../../frontend/js/scan/scan-ui.js');
const { showShortcutHelp } = await import('../../frontend/js/ui/shortcuts.js');

const PAGE = '<body><button id=opener>open</button><button id=toolbar>tb</button>'
  + '<div id=dlg><button id=x>x</button><input id=name><textarea id=note></textarea>'
  + '<button id=hidden style="display:none">h</button><button id=ok>ok</button></div></body>';

function page() {
  const w = installDom(PAGE);
  const $ = (id) => w.document.getElementById(id);
  $('opener').focus();
  return { w, $ };
}

test('opening takes the focus: the named element, else the first control, else the container', () => {
  const cases = [
    [{ initial: 'name' }, 'name'],
    [{}, 'x'],
  ];
  for (const [opts, want] of cases) {
    const { w, $ } = page();
    const release = holdFocus($('dlg'), { win: w, initial: opts.initial && $(opts.initial) });
    assert.equal(w.document.activeElement.id, want);
    release();
  }
  const w = installDom('<body><button id=opener>o</button><div id=empty>text only</div></body>');
  const box = w.document.getElementById('empty');
  holdFocus(box, { win: w });
  assert.equal(w.document.activeElement, box);
  assert.equal(box.getAttribute('tabindex'), '-1');
});

test('Tab and Shift+Tab wrap inside, skip what is not shown, and bring back focus that slipped out', () => {
  const { w, $ } = page();
  const release = holdFocus($('dlg'), { win: w });
  $('ok').focus();
  assert.equal(key(w, w.document.activeElement, 'Tab').defaultPrevented, true);
  assert.equal(w.document.activeElement.id, 'x');
  key(w, w.document.activeElement, 'Tab', { shiftKey: true });
  assert.equal(w.document.activeElement.id, 'ok', 'the hidden button is no stop');
  // A control inside removed while it had the focus (a list redrawn after a move).
  const gone = w.document.createElement('button');
  $('dlg').append(gone);
  gone.focus();
  gone.remove();
  key(w, w.document.body, 'Tab');
  assert.equal(w.document.activeElement.id, 'x');
  $('toolbar').focus();
  key(w, w.document.activeElement, 'Tab', { shiftKey: true });
  assert.equal(w.document.activeElement.id, 'ok');
  release();
  $('x').focus();
  assert.equal(key(w, $('x'), 'Tab', { shiftKey: true }).defaultPrevented, false);
});

// The web view under X reports Shift+Tab (the ISO_Left_Tab key) with the
// key "Unidentified" and the code "Tab": it wraps all the same.
test('Shift+Tab as the window system reports it wraps inside too', () => {
  const { w, $ } = page();
  const release = holdFocus($('dlg'), { win: w });
  for (const [from, shiftKey, want] of [['x', true, 'ok'], ['ok', false, 'x']]) {
    $(from).focus();
    const e = new w.KeyboardEvent('keydown', { key: 'Unidentified', code: 'Tab', shiftKey, bubbles: true, cancelable: true });
    w.document.activeElement.dispatchEvent(e);
    assert.equal(e.defaultPrevented, true, from);
    assert.equal(w.document.activeElement.id, want, from);
  }
  release();
});

test('Escape calls the close; Enter in a field presses the default button, never on a button or in a text area', () => {
  const { w, $ } = page();
  let closed = 0;
  let pressed = 0;
  $('ok').addEventListener('click', () => pressed++);
  const release = holdFocus($('dlg'), { win: w, onEscape: () => closed++, defaultButton: $('ok') });
  const cases = [
    ['name', 'Enter', 1, 0], ['note', 'Enter', 0, 0], ['x', 'Enter', 0, 0], ['name', 'Escape', 0, 1], ['x', 'Escape', 0, 1],
  ];
  for (const [at, k, presses, closes] of cases) {
    pressed = 0;
    closed = 0;
    const ev = key(w, $(at), k);
    assert.deepEqual([pressed, closed], [presses, closes], k + ' on ' + at);
    assert.equal(ev.defaultPrevented, presses + closes > 0, k + ' on ' + at);
  }
  $('ok').disabled = true;
  pressed = 0;
  key(w, $('name'), 'Enter');
  assert.equal(pressed, 0, 'a disabled default button is not pressed');
  release();
  closed = 0;
  key(w, w.document.body, 'Escape');
  assert.equal(closed, 0, 'released: keys are no longer taken');
});

test('closing hands the focus back to the opener while it is still on the page', () => {
  const { w, $ } = page();
  holdFocus($('dlg'), { win: w })();
  assert.equal(w.document.activeElement.id, 'opener');
  $('opener').focus();
  const release = holdFocus($('dlg'), { win: w });
  $('opener').remove();
  release();
  assert.notEqual(w.document.activeElement.id, 'opener');
});

test('only the top one answers: a panel under a dialog keeps its keys until the dialog closes', async () => {
  const w = installDom('<body><button id=opener>o</button></body>');
  const dialogs = installDialogs(w);
  w.document.getElementById('opener').focus();
  const { overlay, card } = panelFrame(w.document, {
    overlayId: 'p', titleId: 'p-title', title: 'Panel', buttons: [w.document.createElement('button')],
  });
  card.append(w.document.createElement('input'));
  let closed = 0;
  const takeDown = showPanel(w, overlay, () => { closed++; });
  assert.ok(overlay.contains(w.document.activeElement), 'the panel took the focus');
  const panelFocus = w.document.activeElement;
  const answer = dialogs.confirmDialog('Sure?');
  const dlg = w.document.querySelector('.dlg-overlay');
  assert.ok(dlg.contains(w.document.activeElement));
  key(w, w.document.activeElement, 'Tab');
  assert.ok(dlg.contains(w.document.activeElement), 'Tab stays in the dialog on top');
  key(w, w.document.activeElement, 'Escape');
  assert.equal(await answer, null);
  assert.equal(closed, 0);
  assert.equal(w.document.activeElement, panelFocus, 'the dialog gave the focus back to the panel');
  key(w, w.document.activeElement, 'Escape');
  assert.equal(closed, 1);
  takeDown();
  assert.equal(w.document.activeElement.id, 'opener');
});

// While a dialog is open nothing behind it hears a key or takes the focus:
// a click on the dimmed backdrop keeps the focus in the card, focus moved
// behind comes back, and keys pressed in the card or on the page body never
// reach the page's own listeners (the tree's, the shortcuts').
test('with a dialog open the focus stays in its card and no key reaches the page behind it', async () => {
  const w = installDom('<body><button id=opener>o</button><button id=behind>b</button></body>');
  const d = w.document;
  const dialogs = installDialogs(w);
  const heard = [];
  d.addEventListener('keydown', (e) => heard.push(e.key));
  w.addEventListener('keydown', (e) => heard.push('window ' + e.key));
  d.getElementById('opener').focus();
  const answer = dialogs.confirmDialog('Move "a.txt" to the Trash?');
  const card = d.querySelector('.dlg-card');
  const ok = d.querySelector('.dlg-btn-primary');
  assert.equal(d.activeElement, ok);
  // A press of the mouse on the backdrop moves no focus.
  const down = new w.MouseEvent('mousedown', { bubbles: true, cancelable: true });
  d.querySelector('.dlg-overlay').dispatchEvent(down);
  assert.equal(down.defaultPrevented, true, 'the backdrop takes no focus');
  // Focus put behind the dialog comes back to where it was.
  d.getElementById('behind').focus();
  assert.equal(d.activeElement, ok);
  // Keys in the card go no further than the dialog.
  for (const k of ['Delete', 'ArrowDown', 'Enter', 'a']) key(w, ok, k);
  // A key aimed at the page body (the focus lost there) is stopped and
  // brings the focus back; Enter there presses nothing.
  ok.blur();
  assert.equal(d.activeElement, d.body);
  for (const k of ['Enter', 'Delete', 'ArrowDown']) assert.equal(key(w, d.body, k).defaultPrevented, true, k);
  assert.ok(card.contains(d.activeElement));
  assert.deepEqual(heard, []);
  // Escape from the body answers the dialog, and the focus goes back to its opener.
  d.activeElement.blur();
  key(w, d.body, 'Escape');
  assert.equal(await answer, null);
  assert.equal(d.activeElement.id, 'opener');
  assert.deepEqual(heard, []);
  key(w, d.activeElement, 'Delete');
  assert.deepEqual(heard, ['Delete', 'window Delete'], 'closed: keys reach the page again');
});

// The window's menu hears only the keys the page left alone: inside a held
// dialog every command key is kept (its default prevented), but for the
// editing keys of a field; a key without Ctrl, Alt or Meta is left as it is.
test('a held dialog keeps the command keys from the window, but a field\'s editing keys', () => {
  const cases = [
    ['d', { ctrlKey: true }, true], ['D', { ctrlKey: true, shiftKey: true }, true], [',', { ctrlKey: true }, true],
    ['1', { ctrlKey: true }, true], ['q', { ctrlKey: true }, true], ['f', { altKey: true }, true],
    ['F5', { ctrlKey: true }, true], ['c', { ctrlKey: true, altKey: true }, true],
    ['a', { ctrlKey: true }, false], ['c', { ctrlKey: true }, false], ['v', { metaKey: true }, false],
    ['x', { ctrlKey: true }, false], ['Z', { ctrlKey: true, shiftKey: true }, false], ['y', { ctrlKey: true }, false],
    ['ArrowLeft', { ctrlKey: true }, false], ['Backspace', { ctrlKey: true }, false],
    ['d', {}, false], ['Delete', {}, false], ['F10', {}, false],
    ['@', { ctrlKey: true, altKey: true, modifierAltGraph: true }, false],
  ];
  const { w, $ } = page();
  const release = holdFocus($('dlg'), { win: w });
  for (const [k, mods, kept] of cases) {
    for (const target of ['x', 'name']) {
      assert.equal(key(w, $(target), k, mods).defaultPrevented, kept, `${JSON.stringify(mods)} ${k} on ${target}`);
    }
  }
  release();
  assert.equal(key(w, $('opener'), 'd', { ctrlKey: true }).defaultPrevented, false, 'released: the window hears it again');
});

// A click on what cannot take the focus inside a panel (its backdrop, a
// text) leaves the focus to the page body for a moment: it comes back.
test('focus dropped to the page body by a click inside a panel comes back into it', async () => {
  const { w, $ } = page();
  const release = holdFocus($('dlg'), { win: w });
  $('name').focus();
  $('name').blur();
  assert.equal(w.document.activeElement, w.document.body);
  await new Promise((r) => setTimeout(r, 5));
  assert.equal(w.document.activeElement.id, 'name', 'back where it was');
  release();
  assert.equal(w.document.activeElement.id, 'opener');
});

// Every dialog: the focus goes in, Escape closes it (as its ✕ does), and
// the focus returns to what opened it.
test('the scan errors dialog and the shortcut help close on Escape and by their ✕, giving the focus back', () => {
  const cases = [
    ['errors, Escape', (w) => w.document.getElementById('scan-error-badge'), '.scan-errors-modal', (w) => key(w, w.document.activeElement, 'Escape')],
    ['errors, ✕', (w) => w.document.getElementById('scan-error-badge'), '.scan-errors-modal', (w) => w.document.querySelector('.scan-errors-modal .sb-close').click()],
    ['errors, backdrop', (w) => w.document.getElementById('scan-error-badge'), '.scan-errors-modal',
      (w) => w.document.querySelector('.scan-errors-modal').dispatchEvent(new w.MouseEvent('click', { bubbles: true }))],
    ['shortcut help, Escape', (w) => w.document.getElementById('opener'), '#shortcut-help-overlay', (w) => key(w, w.document.activeElement, 'Escape')],
  ];
  for (const [label, openerOf, selector, close] of cases) {
    const w = installDom('<body><div id="tree-panel"><div class="panel-header"></div></div><button id=opener>o</button></body>');
    showErrorBadge(w, ['openat: /d/x: Permission denied (os error 13)']);
    const opener = openerOf(w);
    opener.focus();
    if (opener.id === 'scan-error-badge') opener.click();
    else showShortcutHelp(w);
    const dialog = w.document.querySelector(selector);
    assert.ok(dialog && dialog.contains(w.document.activeElement), label + ': the focus goes in');
    close(w);
    assert.equal(w.document.querySelector(selector), null, label + ': closed');
    assert.equal(w.document.activeElement, opener, label + ': the focus is back');
  }
});
