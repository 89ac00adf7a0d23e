// Keyboard shortcuts: the Ctrl/Meta set that acts only outside text fields,
// the shortcut help card, and the basic set that works everywhere.
import { tr } from '../lib/tr.js';
import { holdFocus } from './dialogs.js';

const FIELD_TAGS = ['INPUT', 'TEXTAREA', 'SELECT'];

const HELP_ROWS = [
  ['Ctrl+L', 'shortcut.focus_path'], ['Ctrl+S', 'shortcut.start_scan'], ['Ctrl+R', 'shortcut.rescan'],
  ['Ctrl+E', 'shortcut.export'], ['Ctrl+F', 'shortcut.filter'], ['Ctrl+Enter', 'shortcut.start_scan'],
  ['Esc', 'shortcut.close'], ['?', 'shortcut.title'],
];

const clickIfEnabled = (el) => { if (el && !el.disabled) el.click(); };

// Which action a key press asks for, or null. Letters compare in lower case.
export function shortcutAction(e, targetTag) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  if (FIELD_TAGS.includes(targetTag)) return null;
  const k = String(e.key || '').toLowerCase();
  if (k === '?' || (e.shiftKey && k === '/')) return 'help';
  return { l: 'focus-path', s: 'scan', e: 'export', r: 'rescan', f: 'filter' }[k] || null;
}

export function showShortcutHelp(win) {
  const doc = win.document;
  if (doc.getElementById('shortcut-help-overlay')) return;
  const overlay = doc.createElement('div');
  overlay.id = 'shortcut-help-overlay';
  overlay.className = 'shortcut-help-overlay';
  const card = doc.createElement('div');
  card.className = 'shortcut-help-card';
  card.setAttribute('role', 'dialog');
  card.setAttribute('aria-modal', 'true');
  const title = doc.createElement('h3');
  title.append('? ');
  const titleText = doc.createElement('span');
  titleText.setAttribute('data-i18n', 'shortcut.title');
  titleText.textContent = tr('shortcut.title');
  title.appendChild(titleText);
  card.appendChild(title);
  for (const [keys, textKey] of HELP_ROWS) {
    const row = doc.createElement('div');
    row.className = 'shortcut-row';
    const kbd = doc.createElement('kbd');
    kbd.textContent = keys;
    const label = doc.createElement('span');
    label.setAttribute('data-i18n', textKey);
    label.textContent = tr(textKey);
    row.append(kbd, label);
    card.appendChild(row);
  }
  overlay.appendChild(card);
  let release = () => {};
  const close = () => { release(); overlay.remove(); };
  overlay.addEventListener('click', (e) => { if (e.target === overlay) close(); });
  doc.body.appendChild(overlay);
  // A dialog like the others: the focus held in it, Escape closes it and
  // gives the focus back.
  release = holdFocus(card, { win, onEscape: close });
}

export function installMainShortcuts(win) {
  const doc = win.document;
  const byId = (id) => doc.getElementById(id);
  doc.addEventListener('keydown', (e) => {
    const action = shortcutAction(e, e.target && e.target.tagName);
    if (!action) return;
    e.preventDefault();
    if (action === 'focus-path') byId('scan-path')?.focus();
    else if (action === 'scan') clickIfEnabled(byId('btn-scan'));
    else if (action === 'export') clickIfEnabled(byId('btn-export'));
    else if (action === 'rescan') clickIfEnabled(byId('btn-rescan'));
    else if (action === 'filter') byId('tree-filter')?.focus();
    else if (action === 'help') showShortcutHelp(win);
  });
}

// The basic set: Ctrl/Cmd with Enter, "o" or "f" work in fields too; Enter
// in the scan box starts the scan. (Escape closes each dialog through its
// focus hold.)
export function installBasicShortcuts(win, { scanPath, btnScan, btnBrowse }) {
  const doc = win.document;
  doc.addEventListener('keydown', (e) => {
    const mod = e.ctrlKey || e.metaKey;
    if (mod && e.key === 'Enter') {
      e.preventDefault();
      clickIfEnabled(btnScan);
    } else if (mod && e.key === 'o') {
      e.preventDefault();
      clickIfEnabled(btnBrowse);
    } else if (mod && e.key === 'f') {
      const filter = doc.getElementById('tree-filter');
      if (filter) { e.preventDefault(); filter.focus(); }
    }
  });
  if (scanPath && btnScan) {
    scanPath.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !(e.ctrlKey || e.metaKey)) btnScan.click();
    });
  }
}
