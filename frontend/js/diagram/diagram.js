// The diagram panel: the scan's largest files on one canvas as a pie chart,
// a tree map or bars, with zoom, scrolling, hover, selection and a context
// menu. There is no animation loop: the canvas is drawn again only when
// data, mode, zoom, size, theme, hover or selection change.
import { fmtSize, debounce } from '../lib/format.js';
import { tr } from '../lib/tr.js';
import {
  prepareFiles, contentBox, fitZoom, clampZoom, pointInSlice, pointInRect,
} from './layout.js';
import { drawPie, drawTreemap, drawBars } from './draw.js';
import { palette, SCHEMES } from './palette.js';
import { DiagramMenu, DiagramTooltip, EffectLayers } from './menu.js';
import { coveredByRemoval, shownName } from '../lib/path.js';
import { nextFrame } from '../lib/frames.js';

const MODES = new Set(['pie', 'treemap', 'bar']);
const RESIZE_DELAY_MS = 100;
const BLOOM_DELAY_MS = 600;
const DRAG_THRESHOLD = 5;
const MAX_BITMAP_SIDE = 8192;

// Engine features a test document (jsdom) lacks are optional by design:
// matchMedia, requestAnimationFrame, MutationObserver, canvas contexts.
const reducedMotion = (win) => typeof win.matchMedia === 'function' && win.matchMedia('(prefers-reduced-motion: reduce)').matches;

export class DiagramRenderer {
  // `removals`: the tree's node store; files that leave the tree leave the
  // drawing. `win` and `trash` (the page's one move to the Recycle Bin) are
  // handed in by the boot.
  constructor(containerId, { removals, win, trash }) {
    this.win = win;
    this.doc = win.document;
    this.trash = trash;
    this.container = this.doc.getElementById(containerId);
    if (!this.container) return;
    if (removals) removals.onRemoved(({ paths }) => this._dropFiles(paths));
    this.mode = 'pie';
    this.data = null;
    this.files = [];
    this.hitRegions = [];
    this._hoveredIndex = -1;
    this._selectedIndex = -1;
    this._showLabels = true;
    this._theme = 'fairy';
    this._zoom = 1;
    this._panX = 0;
    this._panY = 0;
    this._userZoom = false;
    this._baseW = 0;
    this._baseH = 0;
    this._cssW = 1;
    this._cssH = 1;
    this._scrollMode = false;
    this._scatterAmt = 0;
    this._rippleTime = 0;
    this._mouseInside = false;
    this._scale = 1;
    // Where the pointer last was in the window (client coordinates), or null.
    this._pointer = null;
    this.onZoomChanged = null;
    this._buildCanvas();
    this.tooltip = new DiagramTooltip(this.doc);
    this.menu = new DiagramMenu(this);
    this.effects = new EffectLayers(win, this.container);
    this._wireEvents();
    win.addEventListener('resize', debounce(win, () => this.resize(), RESIZE_DELAY_MS));
    // The canvas holds translated captions; draw them again in the new language.
    win.addEventListener('locale-changed', () => {
      if (this.canvas) this.canvas.setAttribute('aria-label', tr('diagram.top50'));
      this.draw();
    });
    if (typeof win.MutationObserver === 'function') {
      new win.MutationObserver(() => this.draw()).observe(this.doc.body, { attributes: true, attributeFilter: ['class'] });
    }
    this.resize();
  }

  _buildCanvas() {
    const c = this.doc.createElement('canvas');
    c.style.cssText = 'width:100%;height:100%;display:block;position:relative;z-index:1;opacity:0;';
    c.setAttribute('role', 'img');
    c.tabIndex = 0;
    c.setAttribute('aria-label', tr('diagram.top50'));
    this.container.appendChild(c);
    this.canvas = c;
    this.ctx = typeof c.getContext === 'function' ? c.getContext('2d') : null;
  }

  setData(stats) {
    if (!this.container) return;
    this.data = stats || null;
    this.files = stats ? prepareFiles(stats.top_files, fmtSize) : [];
    this._hoveredIndex = -1;
    this._selectedIndex = -1;
    this._userZoom = false;
    // Drawn now, in the step that hands the data over, so a scan's result
    // lands in one frame with the tree's rows; drawn again on the next frame
    // should the panel's size have changed with them.
    this.resize();
    if (stats) this.effects.entrance(this.canvas, reducedMotion(this.win));
    if (stats) this._meetPointer();
    nextFrame(this.win, () => this.resize());
    if (stats && !reducedMotion(this.win)) {
      this.win.setTimeout(() => this.effects.bloom(this.canvas, () => { this._rippleTime = Date.now(); this.draw(); }), BLOOM_DELAY_MS);
    }
  }

  // New data under a pointer that rests on the panel: the glow, the hovered
  // slice and its tooltip land with the drawing. The web view would bring
  // them anyway, with the pointer move it makes up once the page has changed
  // under a still pointer, but a frame or more later: the window would
  // change again after the result was drawn.
  _meetPointer() {
    const p = this._pointer;
    if (!p) return;
    const r = this.canvas.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0)) return;
    if (p.x < r.left || p.y < r.top || p.x >= r.left + r.width || p.y >= r.top + r.height) return;
    this._mouseInside = true;
    this.effects.show(true);
    this._hover({ clientX: p.x, clientY: p.y });
  }

  // Drops removed files and draws again in place, without the entrance.
  _dropFiles(paths) {
    if (!this.data || !this.files.some((f) => coveredByRemoval(paths, f.path))) return;
    // The statistics may be the scan's own object, already trimmed by
    // another view; the drawing keeps a copy of its own.
    const top = Array.isArray(this.data.top_files) ? this.data.top_files : [];
    const kept = top.filter((f) => !coveredByRemoval(paths, typeof f === 'string' ? f : f && f.path));
    this.data = { ...this.data, top_files: kept };
    this.files = prepareFiles(kept, fmtSize);
    this._hoveredIndex = -1;
    this._selectedIndex = -1;
    this.tooltip.hide();
    this.resize();
  }

  setMode(name) {
    if (!MODES.has(name) || !this.container) return;
    this.mode = name;
    this._userZoom = false;
    this.resize();
  }

  setTheme(name) {
    if (!SCHEMES[name]) return;
    this._theme = name;
    this.draw();
  }

  setLabels(on) {
    this._showLabels = !!on;
  }

  setZoom(value) {
    if (!this.container) return;
    if (value === 'fit') {
      this._userZoom = false;
      this.resize();
      return;
    } else {
      this._zoom = clampZoom(value);
      this._panX = 0;
      this._panY = 0;
      this._userZoom = true;
      this.container.scrollLeft = 0;
      this.container.scrollTop = 0;
      this._layout();
      this.draw();
    }
    this._zoomChanged();
  }

  // Every change of the zoom ends here, the fit to the panel that new data,
  // a mode or a resize bring included, so the zoom row always shows what is
  // drawn: the zoom, and whether it is fitted to the panel.
  _zoomChanged() {
    // Hooks the boot may set (optional by design).
    if (typeof this.onZoomChanged === 'function') this.onZoomChanged(this._zoom, this.fitted());
  }

  // Whether the drawing is fitted to the panel: no zoom of the user's, and
  // files to fit (without any the zoom is simply 100 %).
  fitted() {
    return !this._userZoom && !!this.data && this.files.length > 0;
  }

  _box() {
    return contentBox(this.mode, this._baseW, this._baseH);
  }

  resize() {
    if (!this.container) return;
    this._baseW = this.container.clientWidth || 0;
    this._baseH = this.container.clientHeight || 0;
    if (!this._userZoom) {
      const fit = fitZoom(this._baseW, this._baseH, this._box(), this.mode, !!this.data && this.files.length > 0);
      this._zoom = fit.zoom;
      this._panX = fit.panX;
      this._panY = fit.panY;
      this._zoomChanged();
    }
    this._layout();
    const c = this.container;
    c.scrollLeft = Math.min(c.scrollLeft, Math.max(0, c.scrollWidth - c.clientWidth));
    c.scrollTop = Math.min(c.scrollTop, Math.max(0, c.scrollHeight - c.clientHeight));
    this.draw();
  }

  _layout() {
    const box = this._box();
    const dpr = this.win.devicePixelRatio || 1;
    this._cssW = Math.max(1, Math.round(box.w * this._zoom));
    this._cssH = Math.max(1, Math.round(box.h * this._zoom));
    const viewW = this.container.clientWidth;
    const viewH = this.container.clientHeight;
    this._scrollMode = this._cssW > viewW + 1 || this._cssH > viewH + 1;
    if (!this._scrollMode) {
      this.container.style.overflow = 'hidden';
      this.canvas.style.width = '100%';
      this.canvas.style.height = '100%';
      this.canvas.width = Math.max(1, Math.round(viewW * dpr));
      this.canvas.height = Math.max(1, Math.round(viewH * dpr));
      this._scale = dpr;
    } else {
      this.container.style.overflow = 'auto';
      this.canvas.style.width = this._cssW + 'px';
      this.canvas.style.height = this._cssH + 'px';
      this._panX = 0;
      this._panY = 0;
      const s = Math.min(1, MAX_BITMAP_SIDE / Math.max(this._cssW, this._cssH));
      this.canvas.width = Math.max(1, Math.round(this._cssW * dpr * s));
      this.canvas.height = Math.max(1, Math.round(this._cssH * dpr * s));
      this._scale = dpr * s;
    }
  }

  draw() {
    const ctx = this.ctx;
    if (!ctx) return;
    const light = this.doc.body.classList.contains('light-theme');
    const colours = palette(light);
    ctx.setTransform(this._scale, 0, 0, this._scale, 0, 0);
    const w = this.canvas.width / this._scale;
    const h = this.canvas.height / this._scale;
    ctx.clearRect(0, 0, w, h);
    this.hitRegions = [];
    if (!this.data) return;
    ctx.fillStyle = colours.bg;
    ctx.fillRect(0, 0, w, h);
    if (this.files.length === 0) {
      ctx.fillStyle = colours.muted;
      ctx.font = '14px sans-serif';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(tr('diagram.no_files_shown'), w / 2, h / 2);
      return;
    }
    const d = {
      files: this.files, theme: this._theme, light, colours, hovered: this._hoveredIndex, selected: this._selectedIndex,
      scatter: this._scatterAmt, showLabels: this._showLabels, mouseInside: this._mouseInside,
      rippleTime: this._rippleTime, now: Date.now(),
    };
    const box = this._box();
    ctx.save();
    ctx.translate(this._panX, this._panY);
    ctx.scale(this._zoom, this._zoom);
    const fn = this.mode === 'treemap' ? drawTreemap : this.mode === 'bar' ? drawBars : drawPie;
    this.hitRegions = fn(ctx, d, box.w, box.h);
    ctx.restore();
  }

  // Maps a pointer position on the canvas back into the content box.
  _toContent(clientX, clientY) {
    const rect = this.canvas.getBoundingClientRect();
    return { x: (clientX - rect.left - this._panX) / this._zoom, y: (clientY - rect.top - this._panY) / this._zoom };
  }

  hitAt(clientX, clientY) {
    const p = this._toContent(clientX, clientY);
    for (let k = this.hitRegions.length - 1; k >= 0; k--) {
      const r = this.hitRegions[k];
      if (r.type === 'pie' ? pointInSlice(p.x, p.y, r) : pointInRect(p.x, p.y, r)) return r;
    }
    return null;
  }

  _wireEvents() {
    const c = this.canvas;
    let press = null;
    let dragged = false;
    c.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      press = { x: e.clientX, y: e.clientY, sl: this.container.scrollLeft, st: this.container.scrollTop };
      dragged = false;
    });
    this.win.addEventListener('mousemove', (e) => {
      this._pointer = { x: e.clientX, y: e.clientY };
      if (!press) return;
      const moved = Math.abs(e.clientX - press.x) + Math.abs(e.clientY - press.y);
      if (moved > DRAG_THRESHOLD) dragged = true;
      if (dragged && this._scrollMode) {
        this.container.scrollLeft = press.sl - (e.clientX - press.x);
        this.container.scrollTop = press.st - (e.clientY - press.y);
      }
    });
    this.doc.documentElement.addEventListener('mouseleave', () => { this._pointer = null; });
    this.win.addEventListener('mouseup', () => {
      press = null;
      this.win.setTimeout(() => { dragged = false; }, 0);
    });
    c.addEventListener('mousemove', (e) => this._hover(e));
    c.addEventListener('mouseenter', () => { this._mouseInside = true; this.effects.show(true); });
    c.addEventListener('mouseleave', () => {
      this._mouseInside = false;
      this.tooltip.hide();
      this.effects.show(false);
      if (this._hoveredIndex !== -1) {
        this._hoveredIndex = -1;
        this._scatterAmt = 0;
        this.draw();
      }
    });
    c.addEventListener('click', (e) => { if (!dragged) this._click(e.clientX, e.clientY, false); });
    c.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      this._click(e.clientX, e.clientY, true);
    });
    c.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      e.preventDefault();
      const r = c.getBoundingClientRect();
      this._click(r.left + r.width / 2, r.top + r.height / 2, true);
    });
    c.addEventListener('wheel', (e) => this._wheel(e), { passive: false });
  }

  _hover(e) {
    this.effects.move(e, this.container);
    const hit = this.hitAt(e.clientX, e.clientY);
    if (hit) {
      if (hit.index !== this._hoveredIndex) {
        this._hoveredIndex = hit.index;
        this._scatterAmt = 1;
        this.draw();
      }
      this.canvas.style.cursor = 'pointer';
      this.tooltip.show(shownName(hit.path) + '  [' + hit.size_human + ']', e.clientX + 12, e.clientY - 10);
    } else {
      if (this._hoveredIndex !== -1) {
        this._hoveredIndex = -1;
        this._scatterAmt = 0;
        this.draw();
      }
      this.tooltip.hide();
      this.canvas.style.cursor = 'default';
    }
  }

  _click(x, y, context) {
    if (!context) this.menu.hide();
    const hit = this.hitAt(x, y);
    this._selectedIndex = hit ? hit.index : -1;
    this.draw();
    if (!hit) return context ? this.menu.hide() : undefined;
    if (context) this.menu.open(hit.path, x, y);
    else this.win.dispatchEvent(new this.win.CustomEvent('diagram-jump-to-path', { detail: { path: hit.path } }));
  }

  _wheel(e) {
    e.preventDefault();
    const old = this._zoom;
    const next = clampZoom(old * (e.deltaY > 0 ? 0.9 : 1.1));
    if (next === old) return;
    const rect = this.container.getBoundingClientRect();
    const px = e.clientX - rect.left;
    const py = e.clientY - rect.top;
    const wasScroll = this._scrollMode;
    const cx = wasScroll ? (this.container.scrollLeft + px) / old : (px - this._panX) / old;
    const cy = wasScroll ? (this.container.scrollTop + py) / old : (py - this._panY) / old;
    this._zoom = next;
    this._userZoom = true;
    this._layout();
    if (this._scrollMode) {
      this.container.scrollLeft = cx * next - px;
      this.container.scrollTop = cy * next - py;
    } else {
      this._panX = px - cx * next;
      this._panY = py - cy * next;
    }
    this.draw();
    this._zoomChanged();
  }
}
