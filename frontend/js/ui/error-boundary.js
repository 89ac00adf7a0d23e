// Turns uncaught errors and unhandled rejections into an error toast and a
// status line, and from the third one on into a banner with a Reload button.
import { hasService, showToast } from '../lib/page-state.js';
import { tr } from '../lib/tr.js';
import { forgetStatusMaker, writeStatusLine } from './status-line.js';

export const MESSAGE_MAX = 300;
export const BANNER_AFTER = 3;

export function errorMessage(value) {
  try {
    let m;
    if (value && typeof value === 'object') m = value.message || value.reason || value;
    else m = value;
    if (m === undefined || m === null || m === '') m = 'Unknown error';
    return String(m).slice(0, MESSAGE_MAX);
  } catch {
    return 'Unknown error';
  }
}


function banner(win, message) {
  const doc = win.document;
  let el = doc.querySelector('.error-banner');
  const line = tr('error.repeated', { err: message });
  if (el && el.isConnected) {
    el.querySelector('[data-eb-msg]').textContent = line;
    return el;
  }
  el = doc.createElement('div');
  el.className = 'error-banner';
  el.setAttribute('role', 'alert');
  const glyph = doc.createElement('span');
  glyph.textContent = '⚠';
  const msg = doc.createElement('span');
  msg.setAttribute('data-eb-msg', '');
  msg.textContent = line;
  const reload = doc.createElement('button');
  reload.type = 'button';
  reload.textContent = tr('dialog.reload');
  reload.addEventListener('click', () => win.location.reload());
  const close = doc.createElement('button');
  close.type = 'button';
  close.textContent = '✕';
  close.setAttribute('aria-label', tr('dialog.dismiss'));
  close.addEventListener('click', () => el.remove());
  el.append(glyph, msg, reload, close);
  doc.body.appendChild(el);
  return el;
}

// The browser's note that a resize observer's work moved the layout again
// within one frame: the layout settles in the next frame, nothing failed.
export function isBenignNotice(value) {
  const m = value && typeof value === 'object' ? value.message : value;
  return typeof m === 'string' && /^ResizeObserver loop (completed with undelivered notifications|limit exceeded)/.test(m);
}

export function installErrorBoundary(win) {
  let count = 0;
  const report = (kind, value) => {
    if (isBenignNotice(value)) return;
    try {
      count += 1;
      const message = errorMessage(value);
      console.error('[Vantorel error-boundary][' + kind + ']', value);
      // The boundary may report before the boot has made the toasts.
      if (hasService(win, 'showToast')) {
        showToast(win, tr('toast.failed', { err: message }), 'error');
      }
      const status = win.document.querySelector('.status-bar');
      if (status) {
        status.removeAttribute('data-i18n');
        forgetStatusMaker(status);
        writeStatusLine(status, tr('status.error_prefix') + message);
        status.style.color = '#f85149';
      }
      if (count >= BANNER_AFTER) banner(win, message);
    } catch { /* the boundary itself must never throw */ }
  };
  win.addEventListener('error', (e) => report('uncaught', e && (e.error || e.message)));
  win.addEventListener('unhandledrejection', (e) => report('unhandledrejection', e && e.reason !== undefined ? e.reason : e));
  const reset = () => {
    try {
      count = 0;
      const el = win.document.querySelector('.error-banner');
      if (el) el.remove();
    } catch { /* ignored */ }
  };
  return { report, reset };
}
