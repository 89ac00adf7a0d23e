// Placement of the page's fixed context menus: at the pointer, kept inside
// the window with a small margin.
const MARGIN = 8;
const ASSUMED_SIZE = 220;

export function menuPosition(x, y, width, height, viewW, viewH) {
  const w = width || ASSUMED_SIZE;
  const h = height || ASSUMED_SIZE;
  const left = Math.max(0, Math.min(x, viewW - w - MARGIN));
  const top = Math.max(0, Math.min(y, viewH - h - MARGIN));
  return { left, top };
}

export function placeMenu(menu, x, y) {
  const rect = menu.getBoundingClientRect();
  const { left, top } = menuPosition(x, y, rect.width, rect.height, window.innerWidth, window.innerHeight);
  menu.style.left = left + 'px';
  menu.style.top = top + 'px';
}
