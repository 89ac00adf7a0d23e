import { elementIn } from '../lib/dom.js';

// The cells of one tree row, made once per row element.
export function rowCells(rowEl) {
  const el = (tag, className) => elementIn(rowEl.ownerDocument, tag, className);
  const indent = el('span', 'indent');
  indent.style.display = 'inline-block';
  const bar = el('span', 'tree-pct-bar');
  const fill = el('span', 'tree-pct-fill');
  bar.appendChild(fill);
  const c = {
    indent, toggle: el('span', 'toggle'), icon: el('span', 'icon'), bar, fill,
    name: el('span', 'node-name'), pct: el('span', 'node-pct'), size: el('span', 'node-size'),
    files: el('span', 'node-files'), dirs: el('span', 'node-dirs'), date: el('span', 'node-date'),
  };
  rowEl.replaceChildren(c.indent, c.toggle, c.icon, c.bar, c.name, c.pct, c.size, c.files, c.dirs, c.date);
  rowEl._cells = c;
  return c;
}
