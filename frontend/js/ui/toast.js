// Transient notifications in the bottom-left corner, clear of the toolbar, the newest above the
// others so that none that stands moves when one comes. Messages go in as plain
// text: they often carry file names and back-end errors.
import { tr } from '../lib/tr.js';
import { wellFormed } from '../lib/path.js';
import { nextFrame } from '../lib/frames.js';

export const MAX_TOASTS = 3;
export const ACTION_MS = 10000;
export const LEAVE_MS = 300;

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

function container(doc) {
  let c = doc.getElementById('toast-container');
  if (!c) {
    c = doc.createElement('div');
    c.id = 'toast-container';
    c.className = 'toast-container';
    c.setAttribute('aria-live', 'polite');
    c.setAttribute('aria-atomic', 'false');
    doc.body.appendChild(c);
  }
  return c;
}

function dismiss(win, toast) {
  if (toast.classList.contains('toast-leaving')) return;
  toast.classList.remove('toast-visible');
  toast.classList.add('toast-leaving');
  win.setTimeout(() => toast.remove(), LEAVE_MS);
}

function closeButton(win, toast) {
  const close = win.document.createElement('button');
  close.type = 'button';
  close.className = 'toast-close';
  close.textContent = '×';
  const label = tr('dialog.close');
  close.title = label;
  close.setAttribute('aria-label', label);
  close.setAttribute('data-i18n-title', 'dialog.close');
  close.setAttribute('data-i18n-aria-label', 'dialog.close');
  close.addEventListener('click', () => dismiss(win, toast));
  return close;
}

// A toast gives back { dismiss, shown } (null when it could not be shown).
export function installToasts(win) {
  const showToast = (message, kind = 'info', action) => {
    try {
      const doc = win.document;
      kind = kind || 'info';
      const { ms, glyph } = toastSpec(kind, action);
      const box = container(doc);
      while (box.children.length >= MAX_TOASTS) box.firstElementChild.remove();

      const toast = doc.createElement('div');
      toast.className = 'toast toast-' + kind;
      const icon = doc.createElement('span');
      icon.className = 'toast-icon';
      icon.textContent = glyph;
      const text = doc.createElement('span');
      text.className = 'toast-message';
      text.textContent = wellFormed(message);
      toast.append(icon, text);
      // An action is optional; one without a callable onClick shows no button.
      // It acts once: the toast stays under the pointer while it leaves (it
      // fades where it stands, never slides away), so a second click there
      // (a double click) lands on it, not on what is behind, and does nothing.
      if (action && action.label && typeof action.onClick === 'function') {
        const btn = doc.createElement('button');
        btn.type = 'button';
        btn.className = 'toast-action';
        btn.textContent = String(action.label);
        let acted = false;
        btn.addEventListener('click', () => {
          if (acted) return;
          acted = true;
          toast.classList.add('toast-acted');
          dismiss(win, toast);
          action.onClick();
        });
        toast.appendChild(btn);
      }
      toast.appendChild(closeButton(win, toast));
      box.appendChild(toast);

      nextFrame(win, () => toast.classList.add('toast-visible'));
      let timer = win.setTimeout(() => dismiss(win, toast), ms);
      toast.addEventListener('mouseenter', () => { win.clearTimeout(timer); timer = null; });
      toast.addEventListener('mouseleave', () => {
        win.clearTimeout(timer);
        timer = win.setTimeout(() => dismiss(win, toast), ms);
      });
      // The caller's hold on the toast: take it away before its time (an
      // offer that no longer holds), or ask whether it still shows.
      return { dismiss: () => dismiss(win, toast), shown: () => toast.isConnected && !toast.classList.contains('toast-leaving') };
    } catch (err) {
      console.error('[Vantorel] toast failed:', err);
      return null;
    }
  };
  return showToast;
}
