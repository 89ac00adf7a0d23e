// The page's own modal dialogs in place of the browser's prompt boxes (the
// shell refuses those), and the focus trap that keeps Tab inside an open
// overlay. Messages are shown as plain text with their line breaks kept.
import { tr } from '../lib/tr.js';
import { displayName } from '../lib/path.js';

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"])';
const NAME_MAX = 120;

function focusables(container) {
  return [...container.querySelectorAll(FOCUSABLE)].filter((el) => !el.disabled && el.getAttribute('tabindex') !== '-1');
}

// A tool panel's frame: an overlay holding a modal card named by its title,
// the card starting with a header of the title and `buttons`. The classes
// and ids are the panel's own.
export function panelFrame(doc, {
  overlayId, overlayClass, cardClass, headerClass, titleTag = 'div', titleClass, titleId, title, buttons = [],
}) {
  const make = (tag, className) => {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    return node;
  };
  const overlay = make('div', overlayClass);
  overlay.id = overlayId;
  const card = make('div', cardClass);
  card.setAttribute('role', 'dialog');
  card.setAttribute('aria-modal', 'true');
  const header = make('div', headerClass);
  const heading = make(titleTag, titleClass);
  heading.textContent = title;
  heading.id = titleId;
  card.setAttribute('aria-labelledby', titleId);
  header.append(heading, ...buttons);
  card.append(header);
  overlay.append(card);
  return { overlay, card, header, heading };
}

// A header button showing only a sign ("✕", "⟳"), named for screen readers.
export function signButton(doc, id, className, sign, label) {
  const b = doc.createElement('button');
  if (id) b.id = id;
  b.type = 'button';
  b.className = className;
  b.textContent = sign;
  b.title = label;
  b.setAttribute('aria-label', label);
  return b;
}

// True when `node` is on screen: in the document, and neither it nor an
// ancestor is hidden or not displayed.
export function isShown(node, win) {
  if (!node || !node.isConnected) return false;
  for (let n = node; n && n.nodeType === 1; n = n.parentElement) {
    if (n.hidden) return false;
    const style = win.getComputedStyle(n);
    if (style.display === 'none' || style.visibility === 'hidden') return false;
  }
  return true;
}

// Puts a tool panel's overlay on the page with the focus held inside it
// (holdFocus); Escape calls `onEscape` unless a confirmation sits on top
// (Escape answers that one only). Gives the function that takes the panel
// down again and hands the focus back.
export function showPanel(win, overlay, onEscape) {
  win.document.body.appendChild(overlay);
  const release = holdFocus(overlay, { win, onEscape });
  return () => {
    release();
    overlay.remove();
  };
}

// The held dialogs and panels of each document, the last opened last.
const held = new WeakMap();

function heldOf(doc) {
  if (!held.has(doc)) held.set(doc, []);
  return held.get(doc);
}

// Keys that act on the focused control itself: Enter there is that
// control's own, never the dialog's default button.
function ownsEnter(el) {
  if (!el || el.nodeType !== 1) return false;
  if (el.isContentEditable) return true;
  if (['BUTTON', 'A', 'SELECT', 'TEXTAREA', 'SUMMARY'].includes(el.tagName)) return true;
  if (el.tagName === 'INPUT' && ['button', 'submit', 'reset', 'image', 'file', 'checkbox', 'radio'].includes(el.type)) return true;
  return ['button', 'link', 'menuitem', 'tab', 'option', 'checkbox', 'switch'].includes(el.getAttribute('role'));
}

// Holds the focus in a dialog or panel while it is open, one way for all
// of them: opening focuses `initial`, else the first shown control inside,
// else the container itself; Tab and Shift+Tab wrap inside it (focus that
// slipped out, as when a focused row is redrawn, is brought back in);
// Escape calls `onEscape`; Enter in a field presses `defaultButton` (an
// element or a function giving one). Only the one opened last answers; it
// leaves Escape and Enter alone while a modal dialog that is not held
// shows. The release stops all this and hands the focus back to the
// element that had it before, when that is still on the page. A container
// that leaves the document unreleased is released at the next key.
export function holdFocus(container, { win, initial = null, onEscape = null, defaultButton = null } = {}) {
  if (!container) return () => {};
  const doc = container.ownerDocument || win.document;
  const view = win;
  const stack = heldOf(doc);
  const opener = doc.activeElement && doc.activeElement !== doc.body ? doc.activeElement : null;
  const entry = { container };
  stack.push(entry);
  const shownItems = () => focusables(container).filter((el) => isShown(el, view));
  const onTop = () => {
    for (const e of stack.filter((x) => !x.container.isConnected)) e.release();
    return stack[stack.length - 1] === entry;
  };
  // A modal dialog shown that is none of the held ones (the page keeps
  // hidden dialog cards in its document, which do not count).
  const otherModalShown = () => [...doc.querySelectorAll('[role="dialog"][aria-modal="true"]')].some((d) =>
    !stack.some((e) => e.container.contains(d) || d.contains(e.container)) && isShown(d, view));
  const onKey = (e) => {
    if (!onTop()) return;
    // Under X the web view gives Shift+Tab (ISO_Left_Tab) the key
    // "Unidentified"; its code still says Tab.
    if (e.key === 'Tab' || e.code === 'Tab') {
      const items = shownItems();
      if (!items.length) { e.preventDefault(); return; }
      const first = items[0];
      const last = items[items.length - 1];
      const active = doc.activeElement;
      if (!container.contains(active)) {
        e.preventDefault();
        (e.shiftKey ? last : first).focus();
      } else if (e.shiftKey && (active === first || active === container)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && active === last) {
        e.preventDefault();
        first.focus();
      }
    } else if (e.defaultPrevented || otherModalShown()) {
      // A control that took the key itself keeps it; a dialog on top answers it.
    } else if (e.key === 'Escape' && onEscape) {
      e.preventDefault();
      onEscape();
    } else if (e.key === 'Enter' && defaultButton && !e.isComposing && !ownsEnter(e.target)) {
      const button = typeof defaultButton === 'function' ? defaultButton() : defaultButton;
      if (!button || button.disabled || !container.contains(button)) return;
      e.preventDefault();
      button.click();
    }
  };
  let released = false;
  entry.release = release;
  function release() {
    if (released) return;
    released = true;
    doc.removeEventListener('keydown', onKey);
    const at = stack.indexOf(entry);
    if (at >= 0) stack.splice(at, 1);
    const active = doc.activeElement;
    const focusLeftInside = !active || active === doc.body || container.contains(active) || !active.isConnected;
    if (opener && opener.isConnected && focusLeftInside) opener.focus();
  }
  doc.addEventListener('keydown', onKey);
  const target = initial || shownItems()[0];
  if (target) target.focus();
  else {
    if (!container.hasAttribute('tabindex')) container.setAttribute('tabindex', '-1');
    container.focus();
  }
  return release;
}

// holdFocus for a panel that stays in the document and is shown and hidden
// by its style or class: held from each showing until it is hidden again.
// `isOpen` tells when it counts as open (by default: when it is shown).
// Gives the function that stops watching.
export function holdWhileShown(node, { win, isOpen = () => isShown(node, win), ...opts } = {}) {
  if (!node || typeof win.MutationObserver !== 'function') return () => {};
  let release = null;
  const update = () => {
    const open = node.isConnected && isOpen();
    if (open && !release) release = holdFocus(node, { win, ...opts });
    else if (!open && release) {
      const done = release;
      release = null;
      done();
    }
  };
  const watch = new win.MutationObserver(update);
  watch.observe(node, { attributes: true, attributeFilter: ['style', 'class', 'hidden'] });
  update();
  return () => {
    watch.disconnect();
    if (release) release();
    release = null;
  };
}

// Keeps Tab and Shift+Tab inside the container, with the focus taken on
// opening and handed back on release (holdFocus without keys of its own).
export function trapFocus(container, win) {
  return holdFocus(container, { win });
}


export function accessibleName(message) {
  const first = displayName(message).split('\n')[0].slice(0, NAME_MAX);
  return first || 'Dialog';
}

function button(doc, text, primary) {
  const b = doc.createElement('button');
  b.type = 'button';
  b.className = primary ? 'dlg-btn dlg-btn-primary' : 'dlg-btn';
  b.textContent = text;
  return b;
}

function buildDialog(doc, opts) {
  const overlay = doc.createElement('div');
  overlay.className = 'dlg-overlay';
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-modal', 'true');
  overlay.setAttribute('aria-label', accessibleName(opts.message));
  const card = doc.createElement('div');
  card.className = 'dlg-card';
  const body = doc.createElement('div');
  body.className = 'dlg-body';
  body.textContent = displayName(opts.message);
  let field = null;
  if ('placeholder' in opts) {
    field = doc.createElement('input');
    field.type = 'text';
    field.className = 'dlg-input';
    field.value = opts.value == null ? '' : String(opts.value);
    body.appendChild(field);
  }
  const row = doc.createElement('div');
  row.className = 'dlg-buttons';
  const cancel = opts.cancelText ? button(doc, opts.cancelText, false) : null;
  const ok = button(doc, opts.confirmText, true);
  if (cancel) row.appendChild(cancel);
  row.appendChild(ok);
  card.append(body, row);
  overlay.appendChild(card);
  return { overlay, card, field, ok, cancel };
}

// opts: message, placeholder (its presence adds a field), confirmText,
// cancelText (absent: no cancel button), value (the field's first text).
export function showDialog(opts, win) {
  const doc = win.document;
  return new Promise((resolve) => {
    const { overlay, card, field, ok, cancel } = buildDialog(doc, opts);
    if (cancel) cancel.addEventListener('click', () => close(null));
    doc.body.appendChild(overlay);

    // Escape here closes every open dialog (each listens for itself), so
    // the held card takes no Escape of its own.
    const release = holdFocus(card, { win, initial: field || ok });
    const onKey = (e) => {
      if (e.key === 'Escape') { e.preventDefault(); close(null); }
      else if (e.key === 'Enter' && field) { e.preventDefault(); close(field.value); }
    };
    doc.addEventListener('keydown', onKey);
    let done = false;
    function close(value) {
      if (done) return;
      done = true;
      release();
      doc.removeEventListener('keydown', onKey);
      overlay.remove();
      resolve(value);
    }
    ok.addEventListener('click', () => close(field ? field.value : true));
  });
}

export function installDialogs(win) {
  const ok = () => tr('dialog.ok', null, 'OK');
  const cancel = () => tr('dialog.cancel', null, 'Cancel');
  return {
    confirmDialog: (message) => showDialog({ message, confirmText: ok(), cancelText: cancel() }, win),
    yesNoDialog: (message, yes, no) => showDialog({
      message, confirmText: yes || tr('dialog.yes', null, 'Yes'), cancelText: no || tr('dialog.no', null, 'No'),
    }, win),
    alertDialog: (message) => showDialog({ message, confirmText: ok() }, win),
    promptDialog: (message, value) => showDialog({
      message, placeholder: '', value, confirmText: ok(), cancelText: cancel(),
    }, win),
    trapFocus: (container) => trapFocus(container, win),
  };
}
