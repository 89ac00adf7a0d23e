// The drive selector beside the scan box and the start page's volume list.
import { invoke } from '../../host/host.js';
import { fmtSize } from '../../lib/format.js';
import {
  drivePercent, usageColor, bytesOf, activeVolumeIndex, startPageVolumes, startPagePercent,
} from './drives-model.js';
import { tr } from '../../lib/tr.js';
import { el } from './page-text.js';
import { putScanPath, scanBoxPath, scanBoxUntypable } from '../../scan/scan-box.js';
import { shownName, shownLabel } from '../../lib/path.js';

// A volume as drawn: its name, a label of its own, else its mount path.
const shownVolume = (v) => (v && v.name ? shownLabel(v.name) : shownName(v && typeof v.path === 'string' ? v.path : ''));

// list_drives may answer with the rows as JSON text.
function rowsOf(answer) {
  let value = answer;
  if (typeof value === 'string') {
    try { value = JSON.parse(value); } catch { return []; }
  }
  return Array.isArray(value) ? value : [];
}

class DriveMenu {
  constructor(win, scanBox, scanButton) {
    this.win = win;
    this.doc = win.document;
    this.scanBox = scanBox;
    this.scanButton = scanButton;
    this.wrap = this.doc.getElementById('drive-selector');
    this.button = this.doc.getElementById('btn-drive');
    this.label = this.doc.getElementById('drive-selected');
    this.menu = this.doc.getElementById('drive-menu');
  }

  install() {
    if (!this.button || !this.menu) return;
    this.button.addEventListener('click', (e) => {
      e.stopPropagation();
      if (this.isOpen()) this.close();
      else { this.open(); this.load(); }
    });
    this.menu.addEventListener('keydown', (e) => this.onKey(e));
    // Escape closes the open menu wherever the focus is: a menu opened with
    // the mouse leaves it on the button, or on nothing.
    this.doc.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape' || !this.isOpen()) return;
      e.preventDefault();
      this.close();
      this.button.focus();
    });
    this.doc.addEventListener('click', (e) => {
      if (this.isOpen() && !(this.wrap && this.wrap.contains(e.target))) this.close();
    });
    this.load();
  }

  isOpen() { return this.menu.classList.contains('active'); }
  open() { this.menu.classList.add('active'); this.button.setAttribute('aria-expanded', 'true'); }
  close() { this.menu.classList.remove('active'); this.button.setAttribute('aria-expanded', 'false'); }

  setLabel(path) {
    if (this.label) this.label.textContent = shownName(path) || tr('drives.select');
  }

  async load() {
    let volumes;
    try {
      volumes = rowsOf(await invoke('list_drives'));
    } catch (err) {
      console.error('Drive load:', err);
      return;
    }
    if (!volumes.length) return;
    this.render(volumes);
  }

  render(volumes) {
    this.menu.textContent = '';
    const head = el(this.doc, 'div', 'drive-menu-head');
    head.append(el(this.doc, 'span', 'drive-menu-title', tr('drives.quick_select')));
    const refresh = el(this.doc, 'span', 'drive-refresh', '↻ ' + tr('drives.refresh'));
    refresh.addEventListener('click', (e) => { e.stopPropagation(); this.load(); });
    head.append(refresh);
    this.menu.append(head);
    const text = scanBoxPath(this.scanBox);
    const active = activeVolumeIndex(volumes, text);
    volumes.forEach((v, i) => this.menu.append(this.row(v, i === active)));
    if (active >= 0) return;
    if (text) { this.setLabel(text); return; }
    // Typed text the box cannot name a folder by is still the user's text.
    if (scanBoxUntypable(this.scanBox)) { this.setLabel(this.scanBox.value); return; }
    const first = typeof volumes[0].path === 'string' ? volumes[0].path : '';
    putScanPath(this.scanBox, first);
    this.setLabel(first);
  }

  row(v, active) {
    const path = typeof v.path === 'string' ? v.path : '';
    const label = shownVolume(v);
    const pct = drivePercent(v);
    const item = el(this.doc, 'div', 'drive-item' + (active ? ' active' : ''));
    item.tabIndex = 0;
    item.setAttribute('role', 'menuitem');
    item.dataset.path = path;
    item.append(el(this.doc, 'span', 'drive-icon', '🖥️'));
    const info = el(this.doc, 'div', 'drive-info');
    const names = el(this.doc, 'div', 'drive-names');
    names.append(el(this.doc, 'span', 'drive-label', label), el(this.doc, 'span', 'drive-name', label));
    const barLine = el(this.doc, 'div', 'drive-bar-line');
    const bar = el(this.doc, 'div', 'drive-bar-wrap');
    const fill = el(this.doc, 'div', 'drive-bar-fill');
    fill.style.width = Math.max(0, Math.min(100, pct)) + '%';
    fill.style.background = usageColor(pct);
    bar.append(fill);
    barLine.append(bar, el(this.doc, 'span', 'drive-pct', pct + '%'));
    const size = tr('drives.free_of', {
      free: fmtSize(bytesOf(v, 'free_bytes', 'free') || 0), total: fmtSize(bytesOf(v, 'total_bytes', 'total') || 0),
    });
    info.append(names, barLine, el(this.doc, 'div', 'drive-size', size));
    item.append(info);
    item.addEventListener('click', (e) => { e.stopPropagation(); this.choose(item); });
    item.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); this.choose(item); }
    });
    return item;
  }

  choose(item) {
    for (const other of this.menu.querySelectorAll('.drive-item')) other.classList.toggle('active', other === item);
    const path = item.dataset.path || '';
    putScanPath(this.scanBox, path);
    this.setLabel(path);
    this.close();
    if (this.scanButton) this.scanButton.click();
  }

  onKey(e) {
    const items = [...this.menu.querySelectorAll('.drive-item')];
    const at = items.indexOf(this.doc.activeElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!items.length) return;
      let next = at < 0 ? 0 : at + (e.key === 'ArrowDown' ? 1 : -1);
      next = Math.max(0, Math.min(items.length - 1, next));
      items[next].focus();
    }
  }
}

// The start page's list; rendered again in each new language.
class VolumeList {
  constructor(win, textsReady) {
    this.win = win;
    this.textsReady = textsReady;
    this.doc = win.document;
    this.box = this.doc.getElementById('welcome-volumes');
    this.volumes = null;
  }

  install() {
    if (!this.box) return;
    Promise.resolve(this.textsReady).catch(() => {}).then(() => this.load());
    this.win.addEventListener('locale-changed', () => { if (this.volumes) this.render(); });
  }

  async load() {
    try {
      this.volumes = rowsOf(await invoke('get_volume_stats', {}));
    } catch (err) {
      console.error('Volume stats:', err);
      return;
    }
    this.render();
  }

  render() {
    const volumes = this.volumes || [];
    this.box.textContent = '';
    if (!volumes.length) {
      this.box.append(el(this.doc, 'div', 'welcome-volumes-none', tr('drive.none')));
      return;
    }
    const title = el(this.doc, 'div', 'welcome-volumes-title');
    title.append(el(this.doc, 'span', '', '💾 ' + tr('drive.title')));
    const refresh = el(this.doc, 'a', 'welcome-volumes-refresh', '↻ ' + tr('action.refresh'));
    refresh.id = 'refresh-volumes';
    refresh.href = '#';
    refresh.addEventListener('click', (e) => { e.preventDefault(); this.load(); });
    title.append(refresh);
    this.box.append(title);
    const { rows, more } = startPageVolumes(volumes);
    for (const v of rows) this.box.append(this.row(v));
    if (more > 0) this.box.append(el(this.doc, 'div', 'welcome-volumes-more', tr('progress.more', { count: more })));
  }

  row(v) {
    const pct = startPagePercent(v);
    const line = el(this.doc, 'div', 'welcome-volume');
    const bar = el(this.doc, 'div', 'welcome-volume-bar');
    const fill = el(this.doc, 'div', 'welcome-volume-fill');
    fill.style.width = pct + '%';
    fill.style.background = usageColor(pct);
    bar.append(fill);
    const total = fmtSize(bytesOf(v, 'total_bytes', 'total') || 0);
    let size = fmtSize(bytesOf(v, 'used_bytes', 'used') || 0);
    if (total !== '0 B') size += ' / ' + total;
    line.append(el(this.doc, 'span', 'welcome-volume-icon', '💽'),
      el(this.doc, 'span', 'welcome-volume-name', shownVolume(v) || tr('drives.fallback_name')),
      bar, el(this.doc, 'span', 'welcome-volume-size', size));
    return line;
  }
}

// The drive selector beside the scan box and the start page's volumes;
// the volumes are listed once `textsReady` (the first translation tables) settles.
export function initDrives(win, scanBox, scanButton, textsReady) {
  new DriveMenu(win, scanBox, scanButton).install();
  new VolumeList(win, textsReady).install();
}
