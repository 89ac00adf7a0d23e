// The diagram's context menu, tooltip and pointer effects, and the wiring of
// the panel's mode, labels and zoom buttons. Paths are shown as text only.
import { invoke } from '../host/bridge.js';
import { tr } from '../lib/tr.js';
import { fmtPercent, pageLanguage } from '../lib/format.js';
import { elementIn } from '../lib/dom.js';
import { copyText } from '../lib/clipboard.js';
import { setStatus } from '../ui/status-line.js';
import { openOnDesktop } from '../ui/desktop-open.js';
import { buildMenu, labelMenu, closeOnOutside } from '../ui/context-menu.js';
import { EFFECT } from './palette.js';
import { SHOW_MODE_EVENT } from '../ui/diagram-modes.js';
import { shownName } from '../lib/path.js';

const MARGIN = 8;
const BLOOM_MS = 120;
const ZOOM_MATCH = 0.01;

const ITEMS = [
  ['explorer', '📂 ', 'action.explorer'],
  ['terminal', '💻 ', 'action.terminal'],
  ['tree', '🌲 ', 'action.jump_in_tree'],
  null,
  ['properties', '⚙️ ', 'action.properties'],
  ['copy', '📋 ', 'action.copy_path'],
  null,
  ['delete', '🗑️ ', 'action.move_to_trash'],
];

// Below the pointer when it fits, else ending above it; never off screen.
export function diagramMenuPosition(x, y, w, h, viewW, viewH) {
  const left = Math.max(0, Math.min(x, viewW - w - MARGIN));
  let top;
  if (y + h + MARGIN <= viewH) top = y;
  else {
    top = y - h - MARGIN;
    if (top < 0) top = viewH - h - MARGIN;
  }
  top = Math.max(0, top);
  return { left, top, maxHeight: Math.min(0.7 * viewH, viewH - top - MARGIN) };
}

export class DiagramMenu {
  constructor(diagram) {
    this.diagram = diagram;
    this.path = null;
    this.el = buildMenu(diagram.doc, {
      className: 'diag-ctx-menu', prefix: 'diag-ctx', items: ITEMS,
      pick: (action) => {
        const path = this.path;
        this.hide();
        if (path) this.run(action, path);
      },
    });
    closeOnOutside(diagram.doc, () => this.el, () => this.hide(), (target) => target === diagram.canvas);
  }

  open(path, x, y) {
    labelMenu(this.el, 'diag-ctx', tr);
    this.path = path;
    this.el.style.display = 'block';
    const r = this.el.getBoundingClientRect();
    const { win } = this.diagram;
    const pos = diagramMenuPosition(x, y, r.width, r.height, win.innerWidth, win.innerHeight);
    this.el.style.left = pos.left + 'px';
    this.el.style.top = pos.top + 'px';
    this.el.style.maxHeight = pos.maxHeight + 'px';
  }

  hide() {
    this.el.style.display = 'none';
    this.path = null;
  }

  async run(action, path) {
    if (action === 'explorer' || action === 'terminal') {
      const opened = await openOnDesktop(action === 'explorer' ? 'open_explorer' : 'open_terminal', path, this.diagram.win);
      if (opened) setStatus(this.diagram.win, () => tr('status.opened', { path: shownName(path) }));
    } else if (action === 'tree') {
      const { win } = this.diagram;
      win.dispatchEvent(new win.CustomEvent('diagram-jump-to-path', { detail: { path } }));
    } else if (action === 'properties') {
      await openOnDesktop('open_properties', path, this.diagram.win);
    } else if (action === 'copy') {
      await copyText(path).catch(() => {});
      setStatus(this.diagram.win, () => tr('status.copied', { path: shownName(path) }));
    } else if (action === 'delete') {
      // The page's one move: it asks, tells every view (the drawing drops
      // the file through the node store's notice) and offers Undo.
      let reply;
      try {
        reply = await this.diagram.trash.move(path);
      } catch {
        return;
      }
      if (reply && reply.success === false) return;
      setStatus(this.diagram.win, () => tr('status.moved_to_trash', { name: shownName(path) }));
    }
  }
}

// The tooltip lives at the end of document `doc`'s body.
export class DiagramTooltip {
  constructor(doc) {
    this.el = elementIn(doc, 'div', 'diagram-tooltip');
    this.el.style.display = 'none';
    doc.body.appendChild(this.el);
  }

  show(text, x, y) {
    this.el.textContent = text;
    this.el.style.left = x + 'px';
    this.el.style.top = y + 'px';
    this.el.style.display = 'block';
  }

  hide() {
    this.el.style.display = 'none';
  }
}

// The glow and sheen over `container`, timed by the clock of window `win`.
export class EffectLayers {
  constructor(win, container) {
    this.win = win;
    this.glow = elementIn(container.ownerDocument, 'div', 'diagram-glow');
    this.sheen = elementIn(container.ownerDocument, 'div', 'diagram-sheen');
    container.append(this.glow, this.sheen);
    this._blooming = false;
  }

  move(e, container) {
    const r = container.getBoundingClientRect();
    const x = e.clientX - r.left;
    const y = e.clientY - r.top;
    this.glow.style.background = `radial-gradient(circle 80px at ${x}px ${y}px, ${EFFECT.pointerGlow}, transparent 70%)`;
    const px = r.width ? (x / r.width) * 100 : 0;
    const py = r.height ? (y / r.height) * 100 : 0;
    this.sheen.style.backgroundPosition = `${px}% ${py}%`;
  }

  show(on) {
    this.glow.style.opacity = on ? '1' : '0';
    this.sheen.style.opacity = on ? '1' : '0';
  }

  entrance(canvas, reduced) {
    if (reduced) {
      canvas.style.transition = 'none';
      canvas.style.transform = 'scale(1)';
      canvas.style.opacity = '1';
      canvas.style.filter = 'none';
      return;
    }
    // Whole, opaque and in place from its first frame: the drawing lands
    // with the rows it belongs to and only brightens.
    canvas.style.transition = 'none';
    canvas.style.transform = 'scale(1)';
    canvas.style.opacity = '1';
    canvas.style.filter = 'brightness(0.9)';
    void canvas.offsetWidth;
    canvas.style.transition = 'filter 0.12s';
    canvas.style.filter = 'brightness(1)';
  }

  bloom(canvas, onStart) {
    if (this._blooming) return;
    this._blooming = true;
    canvas.style.transition = 'filter 0.12s';
    canvas.style.filter = 'brightness(1.05) saturate(1.1)';
    onStart();
    this.win.setTimeout(() => {
      canvas.style.filter = 'brightness(1) saturate(1)';
      this._blooming = false;
    }, BLOOM_MS);
  }
}

// Wires the panel's mode buttons and the labels toggle. The galaxy mode
// belongs to the galaxy view's module, handed in by the boot:
// galaxy.openGalaxyView(diagram) is called when it is chosen and
// galaxy.closeGalaxyView() when another mode replaces it.
export function wireDiagramModes(diagram, galaxy) {
  if (!diagram || !diagram.container) return;
  const { doc } = diagram;
  const modeButtons = [...doc.querySelectorAll('.diagram-mode')];
  const show = (btn) => {
    const mode = btn.getAttribute('data-mode');
    for (const b of modeButtons) b.classList.toggle('active', b === btn);
    const box = doc.getElementById('galaxy-container');
    if (mode === 'galaxy') {
      diagram.container.hidden = true;
      if (box) box.hidden = false;
      galaxy.openGalaxyView(diagram);
      return;
    }
    try {
      galaxy.closeGalaxyView();
    } catch (e) {
      console.error('[Vantorel] galaxy view dispose failed', e);
    }
    if (box) box.hidden = true;
    diagram.container.hidden = false;
    diagram.setMode(mode);
  };
  for (const btn of modeButtons) {
    btn.addEventListener('click', () => {
      invoke('save_settings', { settings: { diagram_mode: btn.getAttribute('data-mode') } }).catch(() => {});
      show(btn);
    });
    btn.addEventListener(SHOW_MODE_EVENT, () => show(btn));
  }
  const labels = doc.getElementById('diagram-labels');
  if (labels) {
    labels.addEventListener('click', () => {
      diagram.setLabels(!diagram._showLabels);
      labels.classList.toggle('active', diagram._showLabels);
      if (diagram.data) diagram.setData(diagram.data);
    });
  }
}

// Wires the zoom buttons and the zoom label (#zoom-label) to the diagram's
// one zoom state: the label shows the zoom drawn; one button is marked:
// Fit while the drawing is fitted to the panel, else a figure while the
// zoom is within 1 % of it.
// Figures are written in the page's language, its digits included.
export function wireDiagramZoom(diagram) {
  if (!diagram || !diagram.container) return;
  const { doc, win } = diagram;
  const zoomButtons = [...doc.querySelectorAll('.zoom-btn')];
  const percent = (zoom) => fmtPercent(zoom * 100, pageLanguage(), 0);
  for (const btn of zoomButtons) {
    btn.addEventListener('click', () => {
      const v = btn.getAttribute('data-zoom');
      diagram.setZoom(v === 'fit' ? 'fit' : Number(v));
    });
  }
  const show = (zoom, fitted) => {
    const label = doc.getElementById('zoom-label');
    if (label) label.textContent = percent(zoom);
    for (const b of zoomButtons) {
      const v = b.getAttribute('data-zoom');
      if (v === 'fit') b.classList.toggle('active', fitted);
      else b.classList.toggle('active', !fitted && Math.abs(Number(v) - zoom) <= ZOOM_MATCH);
    }
  };
  const labelButtons = () => {
    for (const b of zoomButtons) {
      const v = b.getAttribute('data-zoom');
      if (v !== 'fit') b.textContent = percent(Number(v));
    }
  };
  diagram.onZoomChanged = show;
  labelButtons();
  show(diagram._zoom, diagram.fitted());
  win.addEventListener('locale-changed', () => {
    labelButtons();
    show(diagram._zoom, diagram.fitted());
  });
}
