// The page's context menus (tree, largest files, diagram): one fixed menu
// element of items and separators, relabelled in the page's language when it
// opens, placed at the pointer inside the window, and closed by a click
// elsewhere or by Escape.
import { elementIn } from '../lib/dom.js';

const MARGIN = 8;
const ASSUMED_SIZE = 220;

export function menuPosition(x, y, width, height, viewW, viewH) {
  const w = width || ASSUMED_SIZE;
  const h = height || ASSUMED_SIZE;
  const left = Math.max(0, Math.min(x, viewW - w - MARGIN));
  const top = Math.max(0, Math.min(y, viewH - h - MARGIN));
  return { left, top };
}

// Places `menu` at (x, y) inside window `win`.
export function placeMenu(win, menu, x, y) {
  const rect = menu.getBoundingClientRect();
  const { left, top } = menuPosition(x, y, rect.width, rect.height, win.innerWidth, win.innerHeight);
  menu.style.left = left + 'px';
  menu.style.top = top + 'px';
}

// Builds the hidden menu element and appends it to `doc`'s body. `items` are
// [action, glyph, key] or null for a separator; `prefix` names the
// classes ("tctx" gives tctx-item, tctx-sep and tctx-del for the delete
// item); a click on an item calls pick(action).
export function buildMenu(doc, { className, id, prefix, items, pick }) {
  const el = (tag, cls) => elementIn(doc, tag, cls);
  const menu = el('div', className);
  if (id) menu.id = id;
  menu.setAttribute('role', 'menu');
  menu.style.display = 'none';
  for (const item of items) {
    if (!item) {
      menu.appendChild(el('div', prefix + '-sep'));
      continue;
    }
    const [action, glyph, key] = item;
    const btn = el('div', action === 'delete' ? `${prefix}-item ${prefix}-del` : `${prefix}-item`);
    btn.setAttribute('data-action', action);
    btn.setAttribute('role', 'menuitem');
    btn.dataset.glyph = glyph;
    btn.dataset.key = key;
    btn.addEventListener('click', (e) => {
      e.stopPropagation();
      pick(action);
    });
    menu.appendChild(btn);
  }
  doc.body.appendChild(menu);
  return menu;
}

// Writes every item's text in the current language: glyph + translation.
export function labelMenu(menu, prefix, tr) {
  for (const btn of menu.querySelectorAll(`.${prefix}-item`)) {
    btn.textContent = btn.dataset.glyph + tr(btn.dataset.key);
  }
}

// Closes the menu on a click outside it (and outside `keep`, when given) and
// on Escape, in document `doc`. `menu` is read at each event, so a menu built
// later is covered.
export function closeOnOutside(doc, menu, hide, keep) {
  doc.addEventListener('click', (e) => {
    const m = menu();
    if (m && !m.contains(e.target) && !(keep && keep(e.target))) hide();
  });
  doc.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') hide();
  });
}
