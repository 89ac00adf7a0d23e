// The tree's columns as one table. One set of widths, worked out here from
// the stored ones and the room the rows have, is what the headings and the
// cells of every row are drawn with (custom properties of #tree-container
// that the styles read), so a heading stands over its column whatever was
// dragged, stored or restored. A drag of a heading's handle changes that
// column's width; the table keeps within the panel; the widths live in the
// settings' "layout.col_widths", and Reset View forgets them.
import { updateObjectSetting, onStoredChange, isPlainObject } from '../host/settings-store.js';
import { nextFrame } from '../lib/frames.js';
import { installCutTips, HEADING_LABEL } from './cut-figures.js';

export const COLUMNS = Object.freeze(['name', 'pct', 'size', 'files', 'dirs', 'date']);
const FIXED = COLUMNS.slice(1);
// The first widths of the columns after the name; the name column takes
// the rest of the row.
export const FIRST_WIDTHS = Object.freeze({ pct: 60, size: 80, files: 70, dirs: 70, date: 80 });
export const MIN_COL_WIDTH = 40;
// The name column's least width: a row's toggle, icon and bar and the
// least room of its name (views.css).
export const MIN_NAME_WIDTH = 150;
const STORED_WIDTH = /^\d+(\.\d+)?(px)?$/;

// The stored widths (column to a CSS width text such as "120px", or a
// number of pixels) as whole pixels; anything else is left out.
export function parseWidths(stored) {
  const out = {};
  if (!isPlainObject(stored)) return out;
  for (const col of COLUMNS) {
    const v = stored[col];
    const px = typeof v === 'number' ? v : (typeof v === 'string' && STORED_WIDTH.test(v.trim()) ? parseFloat(v) : NaN);
    if (Number.isFinite(px) && px > 0) out[col] = Math.round(px);
  }
  return out;
}

const sum = (o) => FIXED.reduce((s, c) => s + o[c], 0);

// Narrows the columns in `fixed` in proportion until together they take
// no more than `most` pixels, none below its least width (those that reach
// it stay there and the others give the rest).
function giveWay(fixed, most) {
  for (let round = 0; round < FIXED.length && sum(fixed) > most; round++) {
    const free = FIXED.filter((c) => fixed[c] > MIN_COL_WIDTH);
    const held = (FIXED.length - free.length) * MIN_COL_WIDTH;
    const freeSum = free.reduce((s, c) => s + fixed[c], 0);
    const scale = Math.max(0, most - held) / freeSum;
    for (const c of free) fixed[c] = Math.max(MIN_COL_WIDTH, Math.floor(fixed[c] * scale));
  }
}

// The table for rows `room` pixels wide, from the widths the user chose
// (`widths`, by column; a column without one has its first width, the name
// column the rest): each column's width and `spare`, the room left at the
// right when the name column was made narrower than the rest. When the
// columns after the name would leave it less than its least width, they
// give way in proportion (a width stored by a wider window); a stored name
// width takes no more than the rest.
export function columnLayout(widths, room) {
  const fixed = {};
  for (const c of FIXED) fixed[c] = Math.max(MIN_COL_WIDTH, widths[c] ?? FIRST_WIDTHS[c]);
  giveWay(fixed, room - MIN_NAME_WIDTH);
  const rest = Math.max(MIN_NAME_WIDTH, room - sum(fixed));
  const name = widths.name === undefined ? rest : Math.min(rest, Math.max(MIN_NAME_WIDTH, widths.name));
  return { name, ...fixed, spare: Math.max(0, room - sum(fixed) - name) };
}

// The widths once column `col`, `start` pixels wide when the drag began,
// has been dragged `dx` pixels: it takes no more than the room the other
// columns leave it, and no less than its least width.
export function draggedWidths(widths, col, start, dx, room) {
  const laid = columnLayout(widths, room);
  const others = sum(laid) - (col === 'name' ? 0 : laid[col]);
  const least = col === 'name' ? MIN_NAME_WIDTH : MIN_COL_WIDTH;
  const most = room - others - (col === 'name' ? 0 : MIN_NAME_WIDTH);
  return { ...widths, [col]: Math.max(least, Math.min(most, Math.round(start + dx))) };
}

// What is stored: the widths the user chose, as they are shown.
export function storedWidths(widths, room) {
  const laid = columnLayout(widths, room);
  return Object.fromEntries(Object.keys(widths).map((c) => [c, laid[c] + 'px']));
}

const tables = new WeakMap();

// Installs the table on the tree of `win`: its widths, its handles, and
// the stored widths followed when the settings change on disk.
export function installColumnResize(win) {
  const doc = win.document;
  const header = doc.getElementById('tree-header');
  const container = doc.getElementById('tree-container');
  const scroll = doc.getElementById('tree-scroll');
  if (!header || !container || !scroll) return;
  const t = { widths: {}, room: 0, drag: null, frame: 0, x: 0 };
  // A panel with no room (not laid out yet, or hidden) keeps the table it had.
  t.show = () => {
    if (!(t.room > 0)) return null;
    const laid = columnLayout(t.widths, t.room);
    for (const c of COLUMNS) container.style.setProperty('--col-' + c, laid[c] + 'px');
    container.style.setProperty('--tree-spare', laid.spare + 'px');
    return laid;
  };
  t.save = () => updateObjectSetting('layout', (layout) => {
    if (Object.keys(t.widths).length) layout.col_widths = storedWidths(t.widths, t.room);
    else delete layout.col_widths;
  }, win);
  tables.set(win, t);
  // The rows' room changes with the panel and with the list's scroll bar;
  // read where the observer reports (layout is done there), once at start.
  t.room = scroll.clientWidth;
  t.show();
  // Optional by design: a document without ResizeObserver (jsdom) measures once.
  if (typeof win.ResizeObserver === 'function') {
    new win.ResizeObserver(() => {
      if (scroll.clientWidth === t.room) return;
      t.room = scroll.clientWidth;
      t.show();
    }).observe(scroll);
  }
  wireHandles(win, header, t);
  installCutTips(header, HEADING_LABEL);
  onStoredChange(win, (stored) => {
    if (!t.drag) applyStoredWidths(win, isPlainObject(stored.layout) ? stored.layout.col_widths : undefined);
  });
}

function wireHandles(win, header, t) {
  const doc = win.document;
  const apply = () => {
    t.frame = 0;
    if (!t.drag) return;
    t.widths = draggedWidths(t.drag.widths, t.drag.col, t.drag.start, t.x - t.drag.x, t.room);
    t.show();
  };
  header.addEventListener('mousedown', (e) => {
    const handle = e.target.closest && e.target.closest('.col-resize');
    const col = handle && handle.parentElement.dataset.col;
    if (!COLUMNS.includes(col) || !(t.room > 0)) return;
    e.preventDefault();
    e.stopPropagation();
    t.drag = { col, x: e.clientX, widths: { ...t.widths }, start: columnLayout(t.widths, t.room)[col] };
  });
  doc.addEventListener('mousemove', (e) => {
    if (!t.drag) return;
    t.x = e.clientX;
    if (!t.frame) t.frame = nextFrame(win, apply);
  });
  // Saved only when a column drag ends: a save on every release anywhere
  // would race the splitters' own load-change-save of "layout" on the same
  // release and lose one of the two changes.
  doc.addEventListener('mouseup', () => {
    if (!t.drag) return;
    if (t.frame) apply();
    t.drag = null;
    t.save();
  });
}

// The stored "layout.col_widths" (at boot, and when the file changed).
export function applyStoredWidths(win, colWidths) {
  const t = tables.get(win);
  if (!t) return;
  t.widths = parseWidths(colWidths);
  t.show();
}

// Reset View: every column back to its first width, and none stored.
export function resetColumnWidths(win) {
  const t = tables.get(win);
  if (!t) return Promise.resolve(false);
  t.widths = {};
  t.show();
  return t.save();
}
