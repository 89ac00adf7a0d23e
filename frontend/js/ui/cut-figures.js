// Figures (sizes, shares, counts, dates) in columns the user can narrow.
// A column may be dragged, stored or restored narrower than its widest
// figure, and the panel may be narrower than every column's first width,
// so no floor could hold at every width: a figure that does not fit is
// cut, and a cut figure is never silent. Its cell (class FIGURE_CELL)
// ends the cut text in an ellipsis (views.css), and while the pointer is
// over it its tooltip is the whole figure; over one that fits, the row's
// own tooltip shows. A column's heading is cut and told the same way.

export const FIGURE_CELL = 'figure-cell';

// Whether `cell` draws less than its whole text: what the window laid
// out, measured where it is asked, so any font and any width count.
export const isCut = (cell) => cell.scrollWidth > cell.clientWidth;

// The whole text as the tooltip of a cut cell; none on one that fits.
export function tipIfCut(cell) {
  if (isCut(cell)) cell.title = cell.textContent;
  else cell.removeAttribute('title');
}

// A cell drawn again with another figure: a tooltip it had follows the new
// text (the pointer may rest on it); one without is measured only when
// the pointer comes, so drawing rows reads no layout.
export function figureChanged(cell) {
  if (cell.hasAttribute('title')) tipIfCut(cell);
}

// A column's heading label, cut the same way when its column is narrower.
export const HEADING_LABEL = '.tree-col-sort > span:first-child';

// Measures the cells under `root` that match `selector` (the figure cells
// by default) as the pointer enters them.
export function installCutTips(root, selector = '.' + FIGURE_CELL) {
  root.addEventListener('mouseover', (e) => {
    const cell = e.target && e.target.closest ? e.target.closest(selector) : null;
    if (cell && root.contains(cell)) tipIfCut(cell);
  });
}
