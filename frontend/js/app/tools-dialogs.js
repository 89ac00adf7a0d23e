// The small overlays of the Tools menu's tree searches: the two option
// dialogs, the Find Files results and the Empty Folders list. Each is built
// when needed, appended to the body and removed when closed.
import { fmtSize, fmtCount } from '../lib/format.js';
import { criteriaFrom } from './tools-search.js';
import { elementIn as el } from '../lib/dom.js';
import { shownName } from '../lib/path.js';
import { pathCell, folderOf } from '../tools/path-cell.js';
import { tr, trCount } from '../lib/tr.js';
import { holdFocus } from '../ui/dialogs.js';

export const SHOWN_MAX = 500;

function button(doc, id, text) {
  const b = el(doc, 'button', 'btn', text);
  b.type = 'button';
  if (id) b.id = id;
  return b;
}

// An overlay with its card; a click outside the card calls onOutside.
export function overlay(win, size, onOutside) {
  const doc = win.document;
  const layer = el(doc, 'div', 'vt-overlay');
  layer.setAttribute('role', 'dialog');
  layer.setAttribute('aria-modal', 'true');
  const card = el(doc, 'div', 'vt-card ' + size);
  layer.appendChild(card);
  layer.addEventListener('click', (e) => { if (e.target === layer) onOutside(); });
  doc.body.appendChild(layer);
  return { layer, card };
}

// The page's focus hold on a layer: Escape closes it, Enter in a field
// presses `defaultButton` when it has one.
function hold(win, layer, onEscape, defaultButton = null, initial = null) {
  return holdFocus(layer, { win, onEscape, defaultButton, initial });
}

export function emptyFoldersOptions(win) {
  const doc = win.document;
  return new Promise((resolve) => {
    let release = () => {};
    const close = (value) => { release(); layer.remove(); resolve(value); };
    const { layer, card } = overlay(win, 'vt-card-sm', () => close(undefined));
    card.appendChild(el(doc, 'h3', null, '📂 ' + tr('empty.title')));
    const label = el(doc, 'label');
    const box = el(doc, 'input');
    box.type = 'checkbox';
    box.id = 'ef-zero';
    label.append(box, ' ' + tr('empty.zero'));
    const row = el(doc, 'div', 'vt-buttons');
    const cancel = button(doc, 'ef-cancel', tr('dialog.cancel'));
    const ok = button(doc, 'ef-ok', tr('empty.find'));
    row.append(cancel, ok);
    card.append(label, row);
    cancel.addEventListener('click', () => close(undefined));
    ok.addEventListener('click', () => close(box.checked));
    release = hold(win, layer, () => close(undefined), ok, ok);
  });
}

export function findFilesDialog(win) {
  const doc = win.document;
  return new Promise((resolve) => {
    let release = () => {};
    const close = (value) => { release(); layer.remove(); resolve(value); };
    const { layer, card } = overlay(win, 'vt-card-wide', () => close(undefined));
    card.appendChild(el(doc, 'h3', null, '🔎 ' + tr('find.title')));
    const field = (id, text, type, value) => {
      const wrap = el(doc, 'label', 'vt-field');
      wrap.appendChild(el(doc, 'div', null, text));
      const input = el(doc, 'input');
      input.id = id;
      input.type = type;
      if (type === 'number') input.min = '0';
      if (value !== undefined) input.value = value;
      wrap.appendChild(input);
      card.appendChild(wrap);
      return input;
    };
    const name = field('ff-name', tr('find.name'), 'text', '*');
    const ext = field('ff-ext', tr('find.ext'), 'text');
    const min = field('ff-min', tr('find.min'), 'number');
    const max = field('ff-max', tr('find.max'), 'number');
    const days = field('ff-days', tr('find.days'), 'number');
    const row = el(doc, 'div', 'vt-buttons');
    const cancel = button(doc, 'ff-cancel', tr('dialog.cancel'));
    const ok = button(doc, 'ff-ok', tr('find.search'));
    row.append(cancel, ok);
    card.appendChild(row);
    const submit = () => close(criteriaFrom({ name: name.value, ext: ext.value, min: min.value, max: max.value, days: days.value }));
    cancel.addEventListener('click', () => close(undefined));
    ok.addEventListener('click', submit);
    release = hold(win, layer, () => close(undefined), ok, name);
  });
}

// A search asked for before any scan: says so and offers the scan.
export function scanFirst(win, { title, onScan }) {
  const doc = win.document;
  let release = () => {};
  const close = () => { release(); layer.remove(); };
  const { layer, card } = overlay(win, 'vt-card-sm', close);
  card.append(el(doc, 'h3', null, title), el(doc, 'p', null, tr('tools.scan_first')));
  const row = el(doc, 'div', 'vt-buttons');
  const cancel = button(doc, null, tr('trash.close'));
  const scan = button(doc, null, tr('btn.scan'));
  scan.classList.add('tools-scan-first');
  cancel.addEventListener('click', close);
  scan.addEventListener('click', () => { close(); onScan(); });
  row.append(cancel, scan);
  card.appendChild(row);
  release = hold(win, layer, close, scan, scan);
  return layer;
}

function moreLine(doc, count) {
  return el(doc, 'div', 'vt-more', trCount('progress.more', { count }));
}

// matches: [{name, path, size, index}], largest first.
export function showFindResults(win, matches, { t, onPick, onOpen }) {
  const doc = win.document;
  let release = () => {};
  const close = () => { release(); layer.remove(); };
  const { layer, card } = overlay(win, 'vt-card-lg', close);
  card.appendChild(el(doc, 'h3', null, '🔎 ' + tr('find.matches', { n: matches.length })));
  const list = el(doc, 'div', 'vt-list');
  for (const m of matches.slice(0, SHOWN_MAX)) {
    const row = el(doc, 'div', 'find-file-item');
    row.title = shownName(m.path);
    row.appendChild(el(doc, 'span', 'ff-name', shownName(m.name)));
    // Files of one name in many folders are told apart by their folder; the
    // folder gives way before the name does.
    row.appendChild(pathCell(doc, 'ff-folder', folderOf(m.path)));
    row.appendChild(el(doc, 'span', 'ff-size', m.size ? fmtSize(m.size) : ''));
    const open = el(doc, 'button', 'ff-open', '📂');
    open.type = 'button';
    open.title = t('action.open_containing');
    open.setAttribute('aria-label', t('action.open_containing'));
    open.addEventListener('click', (e) => { e.stopPropagation(); onOpen(m.path); });
    row.appendChild(open);
    row.addEventListener('click', () => { onPick(m.index); close(); });
    list.appendChild(row);
  }
  if (matches.length > SHOWN_MAX) list.appendChild(moreLine(doc, matches.length - SHOWN_MAX));
  const closeBtn = button(doc, 'find-close-btn', t('trash.close'));
  closeBtn.classList.add('find-close-btn');
  closeBtn.removeAttribute('id');
  closeBtn.addEventListener('click', close);
  const buttons = el(doc, 'div', 'vt-buttons');
  buttons.appendChild(closeBtn);
  card.append(list, buttons);
  release = hold(win, layer, close);
  return layer;
}

// folders: [{name, rel, path, index}]; onDelete(paths, button, close) does the removal.
export function showEmptyFolders(win, folders, { t, onPick, onDelete }) {
  const doc = win.document;
  let release = () => {};
  const close = () => { release(); layer.remove(); };
  const { layer, card } = overlay(win, 'vt-card-md', close);
  card.appendChild(el(doc, 'h3', null, '📂 ' + tr('empty.count', { n: folders.length })));
  const all = el(doc, 'label');
  const allBox = el(doc, 'input');
  allBox.type = 'checkbox';
  allBox.className = 'ef-select-all';
  allBox.checked = true;
  all.append(allBox, ' ' + t('trash.select_all'));
  const list = el(doc, 'div', 'vt-list');
  for (const f of folders.slice(0, SHOWN_MAX)) {
    const row = el(doc, 'label', 'empty-folder-item');
    row.title = shownName(f.path);
    const box = el(doc, 'input');
    box.type = 'checkbox';
    box.className = 'ef-cb';
    box.checked = true;
    box.dataset.path = f.path;
    row.append(box, el(doc, 'span', null, '📂 ' + shownName(f.rel)));
    row.addEventListener('click', (e) => {
      if (e.target === box) return;
      e.preventDefault();
      onPick(f.index);
      close();
    });
    list.appendChild(row);
  }
  if (folders.length > SHOWN_MAX) list.appendChild(moreLine(doc, folders.length - SHOWN_MAX));
  allBox.addEventListener('change', () => { for (const b of list.querySelectorAll('.ef-cb')) b.checked = allBox.checked; });
  const row = el(doc, 'div', 'vt-buttons');
  const del = button(doc, null, '🗑 ' + t('action.move_selected_to_trash'));
  del.className = 'btn ef-delete-btn';
  const closeBtn = button(doc, null, t('trash.close'));
  closeBtn.className = 'btn ef-close-btn';
  closeBtn.addEventListener('click', close);
  del.addEventListener('click', () => {
    const paths = [...list.querySelectorAll('.ef-cb')].filter((b) => b.checked).map((b) => b.dataset.path);
    onDelete(paths, del, close);
  });
  row.append(del, closeBtn);
  card.append(all, list, row);
  release = hold(win, layer, close);
  return layer;
}
