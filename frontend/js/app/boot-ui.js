// Small pieces of wiring the boot installs: menu buttons' aria-expanded,
// the overlay focus guard, collapsible cards, the follow-symlinks toggle,
// the Browse button, the minimum-size filter and drag and drop.
import { holdWhileShown } from '../ui/dialogs.js';
import { tr } from '../lib/tr.js';
import { pageState } from '../lib/page-state.js';
import { invoke } from '../host/host.js';
import { minSizeSelectValue, onStoredChange } from '../host/settings-store.js';
import { forgetStatusMaker, writeStatusLine } from '../ui/status-line.js';
import { putScanPath } from '../scan/scan-box.js';
import { shownName } from '../lib/path.js';

export const MENUS = [['btn-drive', 'drive-menu'], ['btn-fav', 'fav-menu'], ['btn-tools', 'tools-menu'], ['btn-lang', 'lang-menu']];

export function syncMenuButtons(win) {
  const doc = win.document;
  for (const [btnId, menuId] of MENUS) {
    const btn = doc.getElementById(btnId);
    const menu = doc.getElementById(menuId);
    if (!btn || !menu) continue;
    const sync = () => btn.setAttribute('aria-expanded', String(menu.classList.contains('active')));
    sync();
    new win.MutationObserver(sync).observe(menu, { attributes: true, attributeFilter: ['class'] });
  }
}

// Holds focus in the About box or the settings dialog while either shows;
// Enter in a settings field saves.
export function guardOverlayFocus(win) {
  const doc = win.document;
  const about = doc.getElementById('about-overlay');
  const settings = doc.getElementById('settings-overlay');
  // Escape closes each: the About box as its close buttons do, the settings
  // as their Cancel does.
  if (about) {
    holdWhileShown(about, {
      win, isOpen: () => about.classList.contains('active'), onEscape: () => about.classList.remove('active'),
    });
  }
  if (settings) {
    holdWhileShown(settings, {
      win, isOpen: () => settings.style.display === 'flex', defaultButton: () => doc.getElementById('settings-save'),
      onEscape: () => { settings.style.display = 'none'; },
    });
  }
}

// Ctrl+A (Cmd+A) belongs to text fields: elsewhere it would paint the
// whole window as selected. A selection inside one of the details' values
// grows to that value.
export function keepSelectAllInFields(win) {
  const doc = win.document;
  doc.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || String(e.key).toLowerCase() !== 'a') return;
    const t = e.target;
    if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable)) return;
    e.preventDefault();
    const sel = win.getSelection && win.getSelection();
    const at = sel && sel.anchorNode;
    const from = at && (at.nodeType === 1 ? at : at.parentElement);
    const value = from && from.closest('.detail-panel .stat-value');
    if (value) sel.selectAllChildren(value);
  });
}

export function wireCollapsibles(win) {
  for (const header of win.document.querySelectorAll('.collapsible .card-header')) {
    header.setAttribute('role', 'button');
    header.tabIndex = 0;
    header.setAttribute('aria-expanded', 'true');
    const toggle = () => {
      const card = header.closest('.collapsible');
      const collapsed = card.classList.toggle('collapsed');
      header.setAttribute('aria-expanded', String(!collapsed));
    };
    header.addEventListener('click', toggle);
    header.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); toggle(); }
    });
  }
}


// Writes the shared status line. A message named by a key keeps that key for
// re-labelling; any other message drops the document's key, or the next
// language change would put "Ready" back over it.
export function setStatus(win, text, i18nKey) {
  const bar = win.document.querySelector('.status-bar');
  if (!bar) return null;
  if (i18nKey) bar.setAttribute('data-i18n', i18nKey);
  else bar.removeAttribute('data-i18n');
  forgetStatusMaker(bar);
  writeStatusLine(bar, text);
  return bar;
}

// The folder text of a pick_directory or get_home_dir answer, or null.
export function pathFromAnswer(answer) {
  if (typeof answer === 'string') {
    if (answer.startsWith('{')) {
      try { return pathFromAnswer(JSON.parse(answer).data); } catch { return answer || null; }
    }
    return answer || null;
  }
  if (answer && typeof answer === 'object') {
    const v = typeof answer.path === 'string' ? answer.path : answer.data;
    return typeof v === 'string' && v ? v : null;
  }
  return null;
}

export function wireBrowse(win, scanPath, btnBrowse) {
  if (!btnBrowse) return;
  btnBrowse.addEventListener('click', async () => {
    let answer;
    try {
      answer = await invoke('pick_directory');
    } catch {
      setStatus(win, tr('status.type_path'), 'status.type_path');
      if (scanPath) { scanPath.focus(); scanPath.select(); }
      return;
    }
    const path = answer && typeof answer === 'object' ? (typeof answer.data === 'string' ? answer.data : null)
      : pathFromAnswer(answer);
    if (!path || !scanPath) return;
    putScanPath(scanPath, path);
    setStatus(win, tr('status.selected', { path: shownName(path) }));
  });
}

export function wireFollowSymlinks(win, settings, setSetting) {
  const doc = win.document;
  let box = doc.getElementById('chk-follow-symlinks');
  if (!box) {
    const label = doc.createElement('label');
    label.className = 'symlink-toggle';
    box = doc.createElement('input');
    box.type = 'checkbox';
    box.id = 'chk-follow-symlinks';
    label.append(box, ' Follow symlinks');
    const scan = doc.getElementById('btn-scan');
    if (scan && scan.parentNode) scan.parentNode.insertBefore(label, scan);
  }
  if (typeof settings.follow_symlinks === 'boolean') box.checked = settings.follow_symlinks;
  // Shows what is stored after a save that failed or a change behind the
  // page: a scan sends the box's state.
  onStoredChange(win, (s) => { box.checked = s.follow_symlinks === true; });
  box.addEventListener('change', () => {
    setSetting('follow_symlinks', box.checked);
    const mirror = doc.getElementById('settings-follow-symlinks');
    if (mirror) mirror.checked = box.checked;
  });
  return box;
}

// The tree and the diagram shown again under the current size filter.
export function makeSizeFilter(win, views) {
  const state = pageState(win);
  return () => {
    try {
      if (views.treeView) views.treeView.rebuild();
      const stats = state.lastStats;
      if (stats && views.diagram) {
        const min = state.minSizeBytes || 0;
        const top = Array.isArray(stats.top_files) ? stats.top_files.filter((f) => (f && f.size) >= min) : [];
        views.diagram.setData({ ...stats, top_files: top });
      }
    } catch { /* a view that is not there yet is left alone */ }
  };
}

export function wireMinSizeFilter(win, settings, setSetting, applySizeFilter) {
  const select = win.document.getElementById('min-size-filter');
  const state = pageState(win);
  state.minSizeBytes = typeof settings.min_size_filter === 'number' ? settings.min_size_filter : 0;
  if (!select) return;
  select.value = minSizeSelectValue(state.minSizeBytes);
  onStoredChange(win, (s) => {
    const stored = typeof s.min_size_filter === 'number' ? s.min_size_filter : 0;
    if (stored === state.minSizeBytes) return;
    state.minSizeBytes = stored;
    select.value = minSizeSelectValue(stored);
    applySizeFilter();
  });
  select.addEventListener('change', () => {
    const n = Number(select.value);
    state.minSizeBytes = Number.isFinite(n) ? n : 0;
    setSetting('min_size_filter', state.minSizeBytes);
    applySizeFilter();
  });
}

export function wireDragDrop(win, scanPath, btnScan) {
  const doc = win.document;
  doc.addEventListener('dragover', (e) => e.preventDefault());
  doc.addEventListener('drop', (e) => {
    e.preventDefault();
    const items = e.dataTransfer && e.dataTransfer.items ? [...e.dataTransfer.items] : [];
    const item = items.find((i) => i.kind === 'file');
    const file = item && item.getAsFile ? item.getAsFile() : null;
    if (!file || typeof file.path !== 'string' || !file.path || !scanPath) return;
    putScanPath(scanPath, file.path);
    if (btnScan) btnScan.click();
  });
}
