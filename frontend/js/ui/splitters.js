// The three splitters that size the left column, the diagram panel and the
// largest-files card, and remember those sizes in the settings' "layout".
import { loadSettings, updateObjectSetting } from '../host/settings-store.js';

export const MIN_LEFT = 200;
export const MIN_DETAIL = 300;
export const MIN_DIAGRAM = 80;
export const MIN_TOPFILES = 60;
export const TF_RESERVED = 220;
export const TF_FALLBACK = 150;

const clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, v));

// New left-column width: at least 200 px, leaving 300 px for the detail panel.
export function leftWidth(start, dx, layoutWidth) {
  return clamp(start + dx, MIN_LEFT, Math.max(MIN_LEFT, layoutWidth - MIN_DETAIL));
}

export function diagramHeight(start, dy, columnHeight) {
  return clamp(start - dy, MIN_DIAGRAM, Math.max(MIN_DIAGRAM, columnHeight - MIN_DIAGRAM));
}

export function topfilesHeight(start, dy, panelHeight) {
  return clamp(start - dy, MIN_TOPFILES, Math.max(MIN_TOPFILES, panelHeight - TF_RESERVED));
}

const px = (el, prop) => {
  const v = parseInt(el && el.style[prop], 10);
  return Number.isFinite(v) ? v : 0;
};

function elements(doc) {
  const get = (id) => doc.getElementById(id);
  return {
    layout: get('main-layout'), left: get('left-column'), tree: get('tree-panel'), diagram: get('diagram-panel'),
    detail: get('detail-panel'), topfiles: get('topfiles-card'),
    v: get('v-splitter'), h: get('h-splitter'), tf: get('tf-splitter'),
  };
}

function fixLeft(el, width) {
  el.left.style.width = width + 'px';
  el.left.style.flex = '0 0 ' + width + 'px';
}

function fixDiagram(el, height) {
  el.diagram.style.height = height + 'px';
  el.diagram.style.flex = '0 0 ' + height + 'px';
  if (el.tree) el.tree.style.flex = '1 1 0';
}

function fixTopfiles(el, height) {
  el.topfiles.style.height = height + 'px';
  el.topfiles.classList.add('tf-pinned');
}

async function restore(el) {
  try {
    const layout = (await loadSettings()).layout || {};
    if (layout.left_width && el.left) fixLeft(el, Number(layout.left_width));
    if (layout.diag_height && el.diagram) fixDiagram(el, Number(layout.diag_height));
    if (layout.topfiles_height && el.topfiles) fixTopfiles(el, Number(layout.topfiles_height));
  } catch { /* the style sheet's sizes stay */ }
}

function save(win, el) {
  const sizes = {};
  if (el.left && el.left.style.width) sizes.left_width = px(el.left, 'width');
  if (el.diagram && el.diagram.style.height) sizes.diag_height = px(el.diagram, 'height');
  if (el.topfiles && el.topfiles.style.height) sizes.topfiles_height = px(el.topfiles, 'height');
  if (!Object.keys(sizes).length) return Promise.resolve(false);
  return updateObjectSetting('layout', (layout) => Object.assign(layout, sizes), win);
}

// One drag: press records the start, moves resize, release saves.
function drag(win, handle, cursor, onStart, onMove, onEnd) {
  const doc = win.document;
  handle.addEventListener('mousedown', (e) => {
    e.preventDefault();
    onStart(e);
    handle.classList.add('active');
    const body = doc.body;
    const prevCursor = body.style.cursor;
    const prevSelect = body.style.userSelect;
    body.style.cursor = cursor;
    body.style.userSelect = 'none';
    const move = (ev) => onMove(ev);
    const up = () => {
      doc.removeEventListener('mousemove', move);
      doc.removeEventListener('mouseup', up);
      handle.classList.remove('active');
      body.style.cursor = prevCursor;
      body.style.userSelect = prevSelect;
      onEnd();
    };
    doc.addEventListener('mousemove', move);
    doc.addEventListener('mouseup', up);
  });
}

export function installSplitters(win) {
  const el = elements(win.document);
  const size = (node, prop) => (node ? node.getBoundingClientRect()[prop] : 0);
  const done = () => { save(win, el); };
  let start = 0;
  let origin = 0;

  if (el.v && el.left) {
    drag(win, el.v, 'col-resize', (e) => { origin = e.clientX; start = size(el.left, 'width'); },
      (e) => fixLeft(el, leftWidth(start, e.clientX - origin, size(el.layout, 'width'))), done);
    el.v.addEventListener('dblclick', () => { el.left.style.width = ''; el.left.style.flex = ''; });
  }
  if (el.h && el.diagram) {
    drag(win, el.h, 'row-resize', (e) => { origin = e.clientY; start = size(el.diagram, 'height'); },
      (e) => fixDiagram(el, diagramHeight(start, e.clientY - origin, size(el.left, 'height'))), done);
    el.h.addEventListener('dblclick', () => {
      el.diagram.style.height = '';
      el.diagram.style.flex = '';
      if (el.tree) el.tree.style.flex = '';
    });
  }
  if (el.tf && el.topfiles) {
    drag(win, el.tf, 'row-resize', (e) => {
      origin = e.clientY;
      const h = size(el.topfiles, 'height');
      start = h < 50 ? TF_FALLBACK : h;
    }, (e) => fixTopfiles(el, topfilesHeight(start, e.clientY - origin, size(el.detail, 'height'))), done);
    el.tf.addEventListener('dblclick', () => { el.topfiles.style.height = ''; el.topfiles.classList.remove('tf-pinned'); });
  }
  return restore(el);
}
