// The page's own modal dialogs in place of the browser's prompt boxes (the
// shell refuses those), and the focus trap that keeps Tab inside an open
// overlay. Messages are shown as plain text with their line breaks kept.
import { tr } from '../lib/tr.js';
import { shownText } from '../lib/path.js';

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

function heldOf(doc, win) {
  if (!held.has(doc)) {
    held.set(doc, []);
    guardDocument(doc, win);
  }
  return held.get(doc);
}

// The one held last that is still on the page (those that left it
// unreleased are released on the way), or null.
function topHeld(doc) {
  const stack = held.get(doc) || [];
  for (const e of stack.filter((x) => !x.container.isConnected)) e.release();
  return stack.length ? stack[stack.length - 1] : null;
}

// A modal dialog shown on top of the held ones that is none of them: it
// takes its keys and its focus itself. On top means later in the document
// (overlays are appended to the body as they open); the page's own cards
// that it keeps hidden in its document come earlier and do not count.
function otherModalShown(doc, win) {
  const stack = held.get(doc) || [];
  const top = stack[stack.length - 1];
  const above = (d) => !top || (top.container.compareDocumentPosition(d) & top.container.DOCUMENT_POSITION_FOLLOWING) !== 0;
  return [...doc.querySelectorAll('[role="dialog"][aria-modal="true"]')].some((d) =>
    !stack.some((e) => e.container.contains(d) || d.contains(e.container)) && above(d) && isShown(d, win));
}

// While a dialog or panel is held, nothing behind it hears a key or takes
// the focus: a key aimed outside it (the focus lost to the page body, say)
// is stopped before any other listener and brings the focus back in
// (Tab and Escape still do their part there); the focus moving behind it is
// brought back; a press of the mouse outside it (on a dialog's dimmed
// backdrop) leaves the focus where it is.
function guardDocument(doc, win) {
  const outside = (e) => {
    const top = topHeld(doc);
    if (!top || top.container.contains(e.target) || otherModalShown(doc, win)) return null;
    return top;
  };
  doc.addEventListener('keydown', (e) => {
    const top = outside(e);
    if (!top) return;
    if (isTab(e) || e.key === 'Escape') top.onKey(e);
    if (!top.released && !top.container.contains(doc.activeElement)) top.bringIn();
    e.preventDefault();
    e.stopImmediatePropagation();
  }, true);
  doc.addEventListener('focusin', (e) => {
    const top = topHeld(doc);
    if (top && top.container.contains(e.target)) top.lastInside = e.target;
    else if (outside(e)) top.bringIn();
  }, true);
  doc.addEventListener('mousedown', (e) => {
    if (outside(e)) e.preventDefault();
  }, true);
}

// Under X the web view gives Shift+Tab (ISO_Left_Tab) the key
// "Unidentified"; its code still says Tab.
const isTab = (e) => e.key === 'Tab' || e.code === 'Tab';

// A key with Ctrl, Alt or Meta that the window could take as a command of
// its own (the native menu's accelerators hear only the keys the page left
// alone). Inside a held dialog every such key is the dialog's, but for a
// field's own editing: select all, the clipboard, undo and redo, and the
// keys that move or delete by words. A character typed with AltGr (which
// some systems report as Ctrl+Alt) is text, not a command.
const FIELD_EDITING = new Set(['a', 'c', 'v', 'x', 'z', 'y']);
export function windowCommandKey(e) {
  if (!(e.ctrlKey || e.altKey || e.metaKey)) return false;
  if (typeof e.getModifierState === 'function' && e.getModifierState('AltGraph')) return false;
  const k = String(e.key || '');
  if (k.length !== 1) return /^F\d+$/.test(k);
  return !((e.ctrlKey || e.metaKey) && !e.altKey && FIELD_EDITING.has(k.toLowerCase()));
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
// else the container itself; the focus stays inside (Tab and Shift+Tab
// wrap, focus that slipped out, as when a focused row is redrawn or the
// backdrop is clicked, is brought back in); Escape calls `onEscape`; Enter
// in a field presses `defaultButton` (an element or a function giving
// one). No key pressed in it reaches the page behind it. Only the one
// opened last answers; it leaves Escape and Enter alone while a modal
// dialog that is not held shows. The release stops all this and hands the
// focus back to the element that had it before, when that is still on the
// page. A container that leaves the document unreleased is released at the
// next key.
export function holdFocus(container, { win, initial = null, onEscape = null, defaultButton = null } = {}) {
  if (!container) return () => {};
  const doc = container.ownerDocument || win.document;
  const view = win;
  const stack = heldOf(doc, view);
  const opener = doc.activeElement && doc.activeElement !== doc.body ? doc.activeElement : null;
  // Opened from inside another held one (a search's progress card giving
  // way to its results): when the opener is gone or hidden by then, the
  // focus goes back to what opened that one.
  const under = topHeld(doc);
  const openers = [opener, ...(under && opener && under.container.contains(opener) ? under.openers : [])];
  const entry = { container, released: false, lastInside: null, openers };
  stack.push(entry);
  const shownItems = () => focusables(container).filter((el) => isShown(el, view));
  const onTop = () => topHeld(doc) === entry;
  entry.onKey = (e) => {
    if (!onTop()) return;
    if (isTab(e)) {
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
    } else if (e.defaultPrevented || otherModalShown(doc, view)) {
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
  // The focus back inside: where it was last, else where it started.
  const start = () => initial || shownItems()[0];
  entry.bringIn = () => {
    const back = [entry.lastInside, start()].find((el) => el && el.isConnected && container.contains(el) && isShown(el, view));
    if (back) back.focus();
    else {
      if (!container.hasAttribute('tabindex')) container.setAttribute('tabindex', '-1');
      container.focus();
    }
  };
  // Keys pressed inside are the dialog's: they go no further, not even to
  // the window's menu.
  const onKey = (e) => {
    entry.onKey(e);
    if (windowCommandKey(e)) e.preventDefault();
    e.stopPropagation();
  };
  // A click on what cannot take the focus (the backdrop, a text) leaves it
  // to the page body: it comes back in once that click is over.
  const onFocusOut = (e) => {
    if (e.relatedTarget && container.contains(e.relatedTarget)) return;
    view.setTimeout(() => {
      const active = doc.activeElement;
      if (!entry.released && onTop() && (!active || active === doc.body)) entry.bringIn();
    }, 0);
  };
  entry.release = release;
  function release() {
    if (entry.released) return;
    entry.released = true;
    container.removeEventListener('keydown', onKey);
    container.removeEventListener('focusout', onFocusOut);
    const at = stack.indexOf(entry);
    if (at >= 0) stack.splice(at, 1);
    const active = doc.activeElement;
    const focusLeftInside = !active || active === doc.body || container.contains(active) || !active.isConnected;
    const back = openers.find((el) => el && el.isConnected && isShown(el, view));
    if (back && focusLeftInside) back.focus();
  }
  container.addEventListener('keydown', onKey);
  container.addEventListener('focusout', onFocusOut);
  entry.bringIn();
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
  const first = shownText(message).split('\n')[0].slice(0, NAME_MAX);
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
  body.textContent = shownText(opts.message);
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

// Each document's dialog queue: whether one shows, and the ones waiting.
const queues = new WeakMap();

// opts: message, placeholder (its presence adds a field), confirmText,
// cancelText (absent: no cancel button), value (the field's first text),
// focusCancel (the focus starts on the cancel button: for what cannot be
// undone, so that a stray Enter answers no). A dialog asked for while
// another shows waits until that one is answered: a question never stacks
// on another. Escape answers the one shown and every question waiting
// (those with a cancel button) with null, as one Escape closes every open
// dialog; a message waiting (no cancel button) still shows, since it says
// what the user has not read yet.
export function showDialog(opts, win) {
  const doc = win.document;
  if (!queues.has(doc)) queues.set(doc, { open: false, waiting: [] });
  const queue = queues.get(doc);
  return new Promise((resolve) => {
    const next = () => {
      const up = queue.waiting.shift();
      if (up) up.run();
    };
    const entry = {
      question: !!opts.cancelText,
      decline: () => resolve(null),
      run: () => {
        queue.open = true;
        ask(opts, win, (value, escaped) => {
          queue.open = false;
          resolve(value);
          if (escaped) {
            for (const waiting of queue.waiting.filter((e) => e.question)) waiting.decline();
            queue.waiting = queue.waiting.filter((e) => !e.question);
          }
          next();
        });
      },
    };
    if (queue.open) queue.waiting.push(entry);
    else entry.run();
  });
}

function ask(opts, win, answer) {
  const doc = win.document;
  const { overlay, card, field, ok, cancel } = buildDialog(doc, opts);
  if (cancel) cancel.addEventListener('click', () => close(null));
  doc.body.appendChild(overlay);
  const initial = field || (opts.focusCancel && cancel) || ok;
  // Enter in the field answers its text; on a button it presses that button.
  const release = holdFocus(card, { win, initial, onEscape: () => close(null, true), defaultButton: field ? ok : null });
  let done = false;
  function close(value, escaped = false) {
    if (done) return;
    done = true;
    release();
    overlay.remove();
    answer(value, escaped);
  }
  ok.addEventListener('click', () => close(field ? field.value : true));
}

export function installDialogs(win) {
  const ok = () => tr('dialog.ok');
  const cancel = () => tr('dialog.cancel');
  return {
    // options.irreversible: the focus starts on Cancel (Empty Trash, Delete
    // Permanently, Uninstall, End process); a move to the Trash keeps OK.
    confirmDialog: (message, options = {}) => showDialog({
      message, confirmText: ok(), cancelText: cancel(), focusCancel: options.irreversible === true,
    }, win),
    yesNoDialog: (message, yes, no) => showDialog({
      message, confirmText: yes || tr('dialog.yes'), cancelText: no || tr('dialog.no'),
    }, win),
    alertDialog: (message) => showDialog({ message, confirmText: ok() }, win),
    promptDialog: (message, value) => showDialog({
      message, placeholder: '', value, confirmText: ok(), cancelText: cancel(),
    }, win),
    trapFocus: (container) => trapFocus(container, win),
  };
}
