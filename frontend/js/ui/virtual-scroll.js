// Shows a long list of equal-height rows by keeping only the rows near the
// visible window in the document. Row elements are recycled, so scrolling a
// million-row tree touches a few dozen elements per frame.
import { nextFrame } from '../lib/frames.js';

const SPARE_CLASS = 'tree-row-spare';
const DEFAULTS = { estimatedRowHeight: 26, overscan: 10, maxVisible: 5000, renderCell: null };

// The first and last item indexes to keep for a scroll position; free of the
// DOM so the arithmetic can be checked on its own. Returns null when empty.
export function visibleRange(scrollTop, viewportHeight, total, opts) {
  const o = { ...DEFAULTS, ...opts };
  if (!(total > 0)) return null;
  const h = o.estimatedRowHeight;
  let first = Math.max(0, Math.floor(scrollTop / h) - o.overscan);
  let last = Math.min(total - 1, Math.ceil((scrollTop + viewportHeight) / h) + o.overscan);
  if (last - first + 1 > o.maxVisible) {
    const centre = Math.floor((first + last) / 2);
    first = Math.max(0, centre - Math.floor(o.maxVisible / 2));
    last = Math.min(total - 1, first + o.maxVisible - 1);
    if (last - first + 1 < o.maxVisible) first = Math.max(0, last - o.maxVisible + 1);
  }
  return { first, last };
}

export function scrollTopForIndex(i, viewportHeight, rowHeight) {
  return Math.max(0, i * rowHeight - viewportHeight / 3);
}

// The scroll position that shows row i wholly: the same position while it
// is wholly in view already; otherwise, with `placement` "nearest", the
// least move that brings it in (a key steps the list row by row), else the
// row a third of the way down (a jump lands with rows around it).
export function scrollTopToShow(i, scrollTop, viewportHeight, rowHeight, placement = 'third') {
  const top = i * rowHeight;
  const bottom = top + rowHeight;
  if (top >= scrollTop && bottom <= scrollTop + viewportHeight) return scrollTop;
  if (placement !== 'nearest') return scrollTopForIndex(i, viewportHeight, rowHeight);
  return top < scrollTop ? top : Math.max(0, bottom - viewportHeight);
}

export class VirtualScroll {
  // `win` is the window the list is drawn in: its frames and observers.
  constructor(win, element, options) {
    this.el = element;
    this.opts = { ...DEFAULTS, ...options };
    this.totalItems = 0;
    this.totalHeight = 0;
    this.scrollTop = 0;
    this.viewportHeight = element.clientHeight || 0;
    this.rows = new Map();
    this.rowCache = [];
    this.firstVisible = -1;
    this.lastVisible = -1;
    this.spacer = element.ownerDocument.createElement('div');
    this.spacer.style.cssText = 'pointer-events:none;';
    element.insertBefore(this.spacer, element.firstChild);
    element.addEventListener('scroll', () => {
      this.scrollTop = element.scrollTop;
      this._update(false);
    }, { passive: true });
    // Optional by design: a document without ResizeObserver (jsdom) measures once.
    if (typeof win.ResizeObserver === 'function') {
      // Only a change of the list's own height matters, and the rows are
      // placed in the next frame, never inside the observer's own delivery:
      // rows placed there would be observed again in the same frame.
      this._resizeFrame = null;
      this._observer = new win.ResizeObserver(() => {
        if (this._resizeFrame !== null) return;
        this._resizeFrame = nextFrame(win, () => {
          this._resizeFrame = null;
          const h = element.clientHeight || 0;
          if (h === this.viewportHeight) return;
          this.viewportHeight = h;
          this._update(false);
        });
      });
      this._observer.observe(element);
    }
  }

  setTotalItems(count, height) {
    this.totalItems = Math.max(0, count | 0);
    this.totalHeight = height ?? this.totalItems * this.opts.estimatedRowHeight;
    this.spacer.style.height = this.totalHeight + 'px';
    this._update(true);
  }

  refresh() {
    this.viewportHeight = this.el.clientHeight || 0;
    this.scrollTop = this.el.scrollTop || 0;
    this._update(true);
  }

  scrollToIndex(i) {
    this._scrollTo(scrollTopForIndex(i, this.viewportHeight, this.opts.estimatedRowHeight));
  }

  // Scrolls only when row i is not wholly in view (see scrollTopToShow),
  // measuring the list as it is now.
  revealIndex(i, placement = 'third') {
    this.viewportHeight = this.el.clientHeight || 0;
    this.scrollTop = this.el.scrollTop || 0;
    const top = scrollTopToShow(i, this.scrollTop, this.viewportHeight, this.opts.estimatedRowHeight, placement);
    if (top !== this.scrollTop) this._scrollTo(top);
  }

  // The same for a key, at the speed of a frame: by arithmetic on the
  // scroll position and height the list last saw (kept by its scroll and
  // size notices), so nothing is read from the layout; the rows for the
  // new position are placed at once.
  showIndex(i, placement = 'nearest') {
    const top = scrollTopToShow(i, this.scrollTop, this.viewportHeight, this.opts.estimatedRowHeight, placement);
    if (top === this.scrollTop) return;
    this.scrollTop = Math.min(top, Math.max(0, this.totalHeight - this.viewportHeight));
    this.el.scrollTop = this.scrollTop;
    this._update(false);
  }

  _scrollTo(top) {
    this.el.scrollTop = top;
    this.scrollTop = this.el.scrollTop || top;
  }

  // A row leaving the window stays in the document, hidden, and is moved
  // to the next index that needs one: moving and refilling an element costs
  // the page far less than taking it out and putting it back.
  _recycle(index, row) {
    this.rows.delete(index);
    this.rowCache.push(row);
  }

  _hideSpares() {
    for (const row of this.rowCache) {
      if (row.className === SPARE_CLASS) continue;
      row.className = SPARE_CLASS;
      row.style.display = 'none';
      row.removeAttribute('data-index');
    }
  }

  _update(force) {
    const range = visibleRange(this.scrollTop, this.viewportHeight, this.totalItems, this.opts);
    if (!range) {
      for (const [i, row] of [...this.rows]) this._recycle(i, row);
      this._hideSpares();
      this.firstVisible = this.lastVisible = -1;
      return;
    }
    const { first, last } = range;
    for (const [i, row] of [...this.rows]) {
      if (i < first || i > last) this._recycle(i, row);
    }
    const h = this.opts.estimatedRowHeight;
    for (let i = first; i <= last; i++) {
      let row = this.rows.get(i);
      if (row) {
        if (force) this._fill(i, row);
        continue;
      }
      row = this.rowCache.pop();
      if (!row) {
        row = this.el.ownerDocument.createElement('div');
        row.style.position = 'absolute';
        row.style.left = '0';
        row.style.right = '0';
        this.el.appendChild(row);
      }
      row.className = 'tree-row';
      row.style.display = '';
      row.style.top = i * h + 'px';
      row.style.height = h + 'px';
      row.setAttribute('data-index', String(i));
      this.rows.set(i, row);
      this._fill(i, row);
    }
    this._hideSpares();
    this.firstVisible = first;
    this.lastVisible = last;
  }

  _fill(i, row) {
    // An optional hook of the list's owner.
    if (typeof this.opts.renderCell === 'function') this.opts.renderCell(i, row);
  }
}
