// The one focus helper of the page's dialogs and panels: focus in on opening,
// Tab kept inside, Escape and Enter, focus back to the opener.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, key } from './document-support.mjs';

const { holdFocus, showPanel, panelFrame, installDialogs } = await import('../../frontend/js/ui/dialogs.js');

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
