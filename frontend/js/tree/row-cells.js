import { elementIn } from '../lib/dom.js';
import { FIGURE_CELL } from '../ui/cut-figures.js';

// The cells of one tree row, made once per row element.
export function rowCells(rowEl) {
  const el = (tag, className) => elementIn(rowEl.ownerDocument, tag, className);
  const figure = (column) => el('span', column + ' ' + FIGURE_CELL);
  const indent = el('span', 'indent');
  indent.style.display = 'inline-block';
  const bar = el('span', 'tree-pct-bar');
  const fill = el('span', 'tree-pct-fill');
  bar.appendChild(fill);
  const c = {
    indent, toggle: el('span', 'toggle'), icon: el('span', 'icon'), bar, fill,
    name: el('span', 'node-name'), pct: figure('node-pct'), size: figure('node-size'),
    files: figure('node-files'), dirs: figure('node-dirs'), date: figure('node-date'),
  };
  rowEl.replaceChildren(c.indent, c.toggle, c.icon, c.bar, c.name, c.pct, c.size, c.files, c.dirs, c.date);
  rowEl._cells = c;
  return c;
}
