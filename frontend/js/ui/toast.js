// Transient notifications in the bottom-left corner, clear of the toolbar, the newest above the
// others so that none that stands moves when one comes. Messages go in as plain
// text: they often carry file names and back-end errors.
//
// Nothing moves under the pointer: a toast that goes (its time ended, it was
// closed, or a newer one pushed it out) leaves an empty place behind, which
// the stack closes up only once the pointer is off the stack. A toast whose
// action was taken is spent: it stays where it is for a moment, greyed, its
// button disabled and saying what it does, so a second click there (a double
// click) lands on nothing, neither on it nor on a toast that would have
// dropped into its place.
import { tr } from '../lib/tr.js';
import { shownText } from '../lib/path.js';
import { nextFrame } from '../lib/frames.js';

export const MAX_TOASTS = 3;
export const ACTION_MS = 10000;
export const LEAVE_MS = 300;
// How long a spent toast stays, greyed, after its action has done its work.
export const SPENT_MS = 1500;

const KINDS = {
  error: { ms: 6000, glyph: '✖' },
  success: { ms: 4000, glyph: '✓' },
  info: { ms: 4000, glyph: 'ℹ' },
  warning: { ms: 4000, glyph: '⚠' },
};

export function toastSpec(kind, action) {
  const spec = KINDS[kind] || { ms: 4000, glyph: 'ℹ' };
  const hasLabel = !!(action && action.label);
  return { ms: hasLabel ? ACTION_MS : spec.ms, glyph: spec.glyph };
}

const isGone = (toast) => toast.classList.contains('toast-gone');
const isLeaving = (toast) => toast.classList.contains('toast-leaving') || isGone(toast);

// The stack of each container element.
const stacks = new WeakMap();

// The stack: its element, whether the pointer is on it, and closing up.
function stackOf(doc) {
  let box = doc.getElementById('toast-container');
  if (box && stacks.has(box)) return stacks.get(box);
  if (!box) {
    box = doc.createElement('div');
    box.id = 'toast-container';
    box.className = 'toast-container';
    box.setAttribute('aria-live', 'polite');
    box.setAttribute('aria-atomic', 'false');
    doc.body.appendChild(box);
  }
  const stack = {
    box,
    pointerOn: false,
    // Takes away the places kept for toasts that went, unless the pointer
    // is on the stack: what stands above them would move under it.
    closeUp() {
      if (stack.pointerOn) return;
      for (const t of [...box.children]) if (isGone(t)) t.remove();
    },
  };
  // The toasts take the pointer, the stack lets it through: over and out
  // of a toast, and any press or motion on one, bubble here.
  for (const type of ['mouseover', 'mousemove', 'mousedown']) box.addEventListener(type, () => { stack.pointerOn = true; });
  box.addEventListener('mouseout', (e) => {
    stack.pointerOn = !!(e.relatedTarget && box.contains(e.relatedTarget));
    stack.closeUp();
  });
  stacks.set(box, stack);
  return stack;
}

// A toast that went keeps its place, empty, until the stack closes up.
function gone(stack, toast) {
  toast.classList.remove('toast-visible', 'toast-leaving');
  toast.classList.add('toast-gone');
  toast.setAttribute('aria-hidden', 'true');
  stack.closeUp();
}

function dismiss(win, stack, toast) {
  if (isLeaving(toast)) return;
  toast.classList.remove('toast-visible');
  toast.classList.add('toast-leaving');
  win.setTimeout(() => gone(stack, toast), LEAVE_MS);
}

function closeButton(win, stack, toast) {
  const close = win.document.createElement('button');
  close.type = 'button';
  close.className = 'toast-close';
  close.textContent = '×';
  const label = tr('dialog.close');
  close.title = label;
  close.setAttribute('aria-label', label);
  close.setAttribute('data-i18n-title', 'dialog.close');
  close.setAttribute('data-i18n-aria-label', 'dialog.close');
  close.addEventListener('click', () => dismiss(win, stack, toast));
  return close;
}

// The action button. It acts once: the toast is spent (greyed, the button
// disabled, its text `busyLabel` while the action runs, `doneLabel` when it
// answered true), stays where it is while the action runs and a moment
// after, then fades where it stands.
function actionButton(win, stack, toast, action, hold) {
  const btn = win.document.createElement('button');
  btn.type = 'button';
  btn.className = 'toast-action';
  btn.textContent = String(action.label);
  btn.addEventListener('click', async () => {
    if (toast.classList.contains('toast-spent') || isLeaving(toast)) return;
    toast.classList.add('toast-spent');
    btn.setAttribute('aria-disabled', 'true');
    if (action.busyLabel) btn.textContent = String(action.busyLabel);
    hold();
    let done = false;
    try {
      done = (await action.onClick()) === true;
    } catch (err) {
      console.error('[Vantorel] toast action failed:', err);
    }
    btn.textContent = String(done && action.doneLabel ? action.doneLabel : action.label);
    win.setTimeout(() => dismiss(win, stack, toast), SPENT_MS);
  });
  return btn;
}

// Pushes out the oldest toasts that still show until there is room for one
// more: each goes at once, without animation, and leaves its place.
function makeRoom(stack) {
  const showing = [...stack.box.children].filter((t) => !isGone(t));
  while (showing.length >= MAX_TOASTS) {
    gone(stack, showing.shift());
  }
}

// The toast with its glyph and its message, as plain text.
function toastElement(doc, message, kind, glyph) {
  const toast = doc.createElement('div');
  toast.className = 'toast toast-' + kind;
  const icon = doc.createElement('span');
  icon.className = 'toast-icon';
  icon.textContent = glyph;
  const text = doc.createElement('span');
  text.className = 'toast-message';
  text.textContent = shownText(message);
  toast.append(icon, text);
  return toast;
}

// A toast gives back { dismiss, shown } (null when it could not be shown).
// `action` is { label, onClick, busyLabel?, doneLabel? }; onClick may
// answer a promise, true when it did what it offered.
export function installToasts(win) {
  const showToast = (message, kind = 'info', action) => {
    try {
      const doc = win.document;
      kind = kind || 'info';
      const { ms, glyph } = toastSpec(kind, action);
      const stack = stackOf(doc);
      makeRoom(stack);

      const toast = toastElement(doc, message, kind, glyph);
      let timer = null;
      const stopTimer = () => { win.clearTimeout(timer); timer = null; };
      const startTimer = () => {
        stopTimer();
        if (!toast.classList.contains('toast-spent')) timer = win.setTimeout(() => dismiss(win, stack, toast), ms);
      };
      // An action is optional; one without a callable onClick shows no button.
      if (action && action.label && typeof action.onClick === 'function') {
        toast.appendChild(actionButton(win, stack, toast, action, stopTimer));
      }
      toast.appendChild(closeButton(win, stack, toast));
      stack.box.appendChild(toast);

      nextFrame(win, () => { if (!isLeaving(toast)) toast.classList.add('toast-visible'); });
      startTimer();
      toast.addEventListener('mouseenter', stopTimer);
      toast.addEventListener('mouseleave', () => { if (!isLeaving(toast)) startTimer(); });
      // The caller's hold on the toast: take it away before its time (an
      // offer that no longer holds), or ask whether it still offers.
      return {
        dismiss: () => dismiss(win, stack, toast),
        shown: () => toast.isConnected && !isLeaving(toast) && !toast.classList.contains('toast-spent'),
      };
    } catch (err) {
      console.error('[Vantorel] toast failed:', err);
      return null;
    }
  };
  return showToast;
}
