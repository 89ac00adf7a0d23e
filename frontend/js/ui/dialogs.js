// The page's own modal dialogs in place of the browser's prompt boxes (the
// shell refuses those), and the focus trap that keeps Tab inside an open
// overlay. Messages are shown as plain text with their line breaks kept.
import { textIn as label } from '../lib/tr.js';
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
export function isShown(node, win = window) {
  if (!node || !node.isConnected) return false;
  for (let n = node; n && n.nodeType === 1; n = n.parentElement) {
    if (n.hidden) return false;
    const style = win.getComputedStyle(n);
    if (style.display === 'none' || style.visibility === 'hidden') return false;
  }
  return true;
}

// Puts a tool panel's overlay on the page with the focus kept inside it;
// Escape calls `onEscape` unless a confirmation sits on top (Escape answers
// that one only). Gives the function that takes the panel down again.
export function showPanel(win, overlay, onEscape) {
  const doc = win.document;
  doc.body.appendChild(overlay);
  const trap = win.app?.trapFocus || win.trapFocus;
  // Callers may hand in their own focus trap (optional by design).
  const release = typeof trap === 'function' ? trap(overlay) : trapFocus(overlay, win);
  // The panel's own card may be a modal dialog too; only another one that
  // is shown counts (the page keeps hidden dialog cards in its document).
  const confirmationOnTop = () => [...doc.querySelectorAll('[role="dialog"][aria-modal="true"]')]
    .some((d) => !overlay.contains(d) && isShown(d, win));
  const onKey = (e) => {
    if (e.key !== 'Escape' || confirmationOnTop()) return;
    onEscape();
  };
  doc.addEventListener('keydown', onKey);
  return () => {
    doc.removeEventListener('keydown', onKey);
    // A trap handed in may give no release.
    if (typeof release === 'function') release();
    overlay.remove();
  };
}

// Keeps Tab and Shift+Tab inside the container; returns the release.
export function trapFocus(container, win = window) {
  if (!container) return () => {};
  const doc = container.ownerDocument || win.document;
  const onKey = (e) => {
    if (e.key !== 'Tab') return;
    const items = focusables(container);
    if (!items.length) return;
    const first = items[0];
    const last = items[items.length - 1];
    const active = doc.activeElement;
    // Focus that slipped out of the container is brought back in as well.
    if (!container.contains(active)) {
      e.preventDefault();
      (e.shiftKey ? last : first).focus();
    } else if (e.shiftKey && active === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && active === last) {
      e.preventDefault();
      first.focus();
    }
  };
  doc.addEventListener('keydown', onKey);
  return () => doc.removeEventListener('keydown', onKey);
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
export function showDialog(opts, win = window) {
  const doc = win.document;
  return new Promise((resolve) => {
    const { overlay, card, field, ok, cancel } = buildDialog(doc, opts);
    if (cancel) cancel.addEventListener('click', () => close(null));
    doc.body.appendChild(overlay);

    const release = trapFocus(card, win);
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
    (field || ok).focus();
  });
}

export function installDialogs(win = window) {
  const ok = () => label(win, 'dialog.ok', 'OK');
  const cancel = () => label(win, 'dialog.cancel', 'Cancel');
  return {
    confirmDialog: (message) => showDialog({ message, confirmText: ok(), cancelText: cancel() }, win),
    yesNoDialog: (message, yes, no) => showDialog({
      message, confirmText: yes || label(win, 'dialog.yes', 'Yes'), cancelText: no || label(win, 'dialog.no', 'No'),
    }, win),
    alertDialog: (message) => showDialog({ message, confirmText: ok() }, win),
    promptDialog: (message, value) => showDialog({
      message, placeholder: '', value, confirmText: ok(), cancelText: cancel(),
    }, win),
    trapFocus: (container) => trapFocus(container, win),
  };
}
