// Resizing the tree header's columns by their handles, and keeping the
// widths in the settings' "layout.col_widths".
import { updateObjectSetting } from '../host/settings-store.js';
import { nextFrame } from '../lib/frames.js';

export const MIN_COL_WIDTH = 40;
const CELL_INSET = 8;

export const columnWidth = (start, dx) => Math.max(MIN_COL_WIDTH, start + dx);

export function collectWidths(header) {
  const widths = {};
  for (const col of header.querySelectorAll('.tree-col-sort')) {
    if (col.style.width && col.dataset.col) widths[col.dataset.col] = col.style.width;
  }
  return widths;
}

export function applyStoredWidths(doc, colWidths) {
  if (!colWidths || typeof colWidths !== 'object') return;
  for (const [col, width] of Object.entries(colWidths)) {
    const el = doc.querySelector('#tree-header .tree-col-sort[data-col="' + String(col).replace(/["\\]/g, '') + '"]');
    if (el && typeof width === 'string') {
      el.style.width = width;
      el.style.flex = 'none';
    }
  }
}

export function installColumnResize(win) {
  const doc = win.document;
  const header = doc.getElementById('tree-header');
  if (!header) return;
  let active = null;
  let frame = 0;
  let pendingX = 0;

  const apply = () => {
    frame = 0;
    if (!active) return;
    const width = columnWidth(active.start, pendingX - active.x);
    active.col.style.width = width + 'px';
    active.col.style.flex = 'none';
    for (const cell of doc.querySelectorAll('.tree-row .node-' + active.col.dataset.col)) {
      cell.style.width = (width - CELL_INSET) + 'px';
    }
  };

  header.addEventListener('mousedown', (e) => {
    const handle = e.target.closest && e.target.closest('.col-resize');
    if (!handle) return;
    e.preventDefault();
    e.stopPropagation();
    const col = handle.parentElement;
    const inline = parseFloat(col.style.width);
    active = { col, x: e.clientX, start: Number.isFinite(inline) ? inline : col.getBoundingClientRect().width };
  });
  doc.addEventListener('mousemove', (e) => {
    if (!active) return;
    pendingX = e.clientX;
    if (!frame) frame = nextFrame(win, apply);
  });
  // Saved only when a column drag ends: a save on every release anywhere
  // would race the splitters' own load-change-save of "layout" on the same
  // release and lose one of the two changes.
  doc.addEventListener('mouseup', () => {
    if (!active) return;
    active = null;
    const widths = collectWidths(header);
    if (Object.keys(widths).length) updateObjectSetting('layout', (layout) => { layout.col_widths = widths; }, win);
  });
}
