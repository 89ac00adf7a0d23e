// The drive-health panel ("S.M.A.R.T. Tools"): pick a physical disk, ask for
// its health, show the banner, identity, figures and attribute table, and
// save the result as a text or JSON report.
import { invoke } from '../../host/host.js';
import { fmtSize } from '../../lib/format.js';
import {
  deriveHealth, cutSerial, reportBaseName, textReport, jsonReport, attributeStatus, isBasicRecord, diskOptionText,
} from './smart-model.js';
import { tr } from '../../lib/tr.js';
import { el } from './page-text.js';
import { handOver } from '../../ui/downloads.js';
import { panelFrame, signButton, showPanel } from '../../ui/dialogs.js';

const WHY_KEYS = { not_nvme: 'smart.why_not_nvme', needs_admin: 'smart.why_needs_admin', unreadable: 'smart.why_unreadable' };

const OVERLAY_ID = 'smart-overlay';
const COLUMNS = [
  'smart.th_id', 'smart.th_attribute', 'smart.th_current', 'smart.th_worst', 'smart.th_threshold', 'smart.th_raw', 'smart.th_status',
];

// The panel on screen, so opening another one first closes it.
let current = null;

const failureText = (err) => (err && err.message ? err.message : String(err));

class SmartPanel {
  constructor(win, pendingId) {
    this.win = win;
    this.doc = win.document;
    this.pendingId = pendingId;
  }

  open() {
    if (current) current.close();
    this.doc.getElementById(OVERLAY_ID)?.remove();
    current = this;
    const doc = this.doc;
    const refresh = signButton(doc, 'smart-refresh', 'smart-refresh-btn', '⟳', tr('smart.refresh'));
    const close = signButton(doc, 'smart-close', 'smart-close', '✕', tr('welcome.close'));
    const { overlay, card } = panelFrame(doc, {
      overlayId: OVERLAY_ID, overlayClass: 'smart-overlay', cardClass: 'smart-card', headerClass: 'smart-header',
      titleClass: 'smart-title', titleId: 'smart-title', title: '🛡️ ' + tr('smart.title'),
      buttons: [refresh, close],
    });
    this.overlay = overlay;
    const body = el(doc, 'div', 'smart-body');
    body.id = 'smart-body';
    const row = el(doc, 'div', 'smart-drive-row');
    row.id = 'smart-drive-row';
    this.select = el(doc, 'select', 'smart-select');
    this.select.id = 'smart-drive';
    this.select.append(this.option('', tr('smart.loading_drives')));
    this.scanButton = this.button('smart-scan', 'smart-scan-btn', tr('smart.scan_health'));
    this.scanButton.disabled = true;
    row.append(this.select, this.scanButton);
    this.status = el(doc, 'div', 'smart-status');
    this.status.id = 'smart-status';
    this.status.setAttribute('aria-live', 'polite');
    this.result = el(doc, 'div', 'smart-result');
    this.result.id = 'smart-result';
    body.append(row, this.status, this.result);
    card.append(body);

    close.addEventListener('click', () => this.close());
    refresh.addEventListener('click', () => this.loadDisks());
    this.scanButton.addEventListener('click', () => this.scan());
    overlay.addEventListener('click', (e) => { if (e.target === overlay) this.close(); });
    this.hide = showPanel(this.win, overlay, () => this.close());
    close.focus();
    this.loadDisks();
  }

  // Escape and the focus trap go with the panel, however it closes.
  close() {
    if (this.hide) this.hide();
    this.hide = null;
    if (current === this) current = null;
  }

  button(id, className, text) {
    const b = el(this.doc, 'button', className, text);
    b.id = id;
    b.type = 'button';
    return b;
  }

  option(value, text) {
    const o = el(this.doc, 'option', '', text);
    o.value = value;
    return o;
  }

  setStatus(text, { spinner = false, error = false } = {}) {
    this.status.className = 'smart-status' + (error ? ' err' : '');
    this.status.textContent = '';
    if (spinner) this.status.append(el(this.doc, 'span', 'smart-spinner'));
    this.status.append(this.doc.createTextNode(text));
  }

  listFailed(message) {
    const text = tr('smart.error_list');
    this.select.textContent = '';
    this.select.append(this.option('', text));
    this.setStatus(text + message, { error: true });
  }

  async loadDisks() {
    this.setStatus(tr('smart.loading_drives'), { spinner: true });
    this.select.disabled = true;
    this.scanButton.disabled = true;
    let answer;
    try {
      answer = await invoke('list_disks');
    } catch (err) {
      this.listFailed(failureText(err));
      return;
    }
    if (answer && !Array.isArray(answer) && answer.success === false) { this.listFailed(String(answer.error ?? '')); return; }
    const disks = Array.isArray(answer) ? answer : answer && Array.isArray(answer.data) ? answer.data : [];
    this.select.textContent = '';
    if (!disks.length) {
      this.select.append(this.option('', tr('smart.no_drives')));
      this.setStatus(tr('smart.no_physical'));
      return;
    }
    for (const disk of disks) this.select.append(this.option(String(disk.id), diskOptionText(disk, fmtSize)));
    this.select.selectedIndex = 0;
    this.select.disabled = false;
    this.scanButton.disabled = false;
    this.setStatus(tr('smart.select_drive'));
    if (this.pendingId === undefined) return;
    const wanted = this.pendingId;
    this.pendingId = undefined;
    this.select.value = wanted;
    if ([...this.select.options].some((o) => o.value === wanted)) this.scan();
  }

  async scan() {
    const deviceId = this.select.value;
    if (!deviceId) return;
    this.scanButton.disabled = true;
    this.scanButton.textContent = tr('smart.scanning');
    this.setStatus(tr('smart.querying'), { spinner: true });
    this.result.textContent = '';
    try {
      const answer = await invoke('get_smart_status', { deviceId });
      if (answer && answer.success === false) throw new Error(String(answer.error ?? ''));
      this.render(answer);
    } catch (err) {
      this.setStatus(tr('status.error') + ': ' + failureText(err), { error: true });
    } finally {
      this.scanButton.disabled = false;
      this.scanButton.textContent = tr('smart.scan_health');
    }
  }

  render(record) {
    if (!record || typeof record !== 'object') {
      this.setStatus(tr('status.no_data'), { error: true });
      return;
    }
    const d = deriveHealth(record, fmtSize);
    this.result.textContent = '';
    if (typeof record.no_readings === 'string' && record.no_readings) {
      // No readings: no score, no status, no rows; only the disk and why.
      const whyKey = WHY_KEYS[record.no_readings] || WHY_KEYS.unreadable;
      const message = tr('smart.no_readings', { why: tr(whyKey) });
      this.result.append(el(this.doc, 'div', 'smart-no-readings', message), this.infoGrid(record, d));
      this.setStatus(message);
      return;
    }
    this.result.append(this.banner(d), this.exportButtons(record, d), this.infoGrid(record, d), this.tiles(d),
      this.table(record));
    if (isBasicRecord(record)) {
      this.setStatus(tr('smart.basic_health'));
      this.status.append(' ', this.adminButton());
    } else {
      this.setStatus(tr('smart.scan_complete'));
    }
  }

  banner(d) {
    const doc = this.doc;
    const banner = el(doc, 'div', 'smart-banner' + (d.tone ? ' ' + d.tone : ''));
    const scale = el(doc, 'div', 'banner-scale');
    const track = el(doc, 'div', 'scale-track');
    const fill = el(doc, 'div', 'scale-fill');
    fill.style.width = Math.max(0, Math.min(100, d.score ?? 0)) + '%';
    track.append(fill);
    scale.append(track);
    banner.append(el(doc, 'div', 'banner-temp', d.temperature), el(doc, 'div', 'banner-status', d.state),
      el(doc, 'div', 'banner-score', tr('smart.health_score') + ' ' + (d.score ?? '—') + ' / 100'), scale);
    return banner;
  }

  exportButtons(record, d) {
    const box = el(this.doc, 'div', 'smart-export-row');
    const txt = this.button('smart-export', 'smart-export-btn', '📄 ' + tr('smart.export_txt'));
    const json = this.button('smart-export-json', 'smart-export-btn', '⚙️ ' + tr('smart.export_json'));
    const base = reportBaseName(record);
    txt.addEventListener('click', () => handOver(this.win, [textReport(record, d, new Date())], base + '.txt', 'text/plain'));
    json.addEventListener('click', () => handOver(this.win, [jsonReport(record, d, new Date())], base + '.json', 'application/json'));
    box.append(txt, json);
    return box;
  }

  infoGrid(record, d) {
    const grid = el(this.doc, 'div', 'smart-info-grid');
    const dash = (v) => (v === undefined || v === null || v === '' ? '—' : String(v));
    const serial = record.serial == null ? '' : String(record.serial);
    const cells = [
      ['smart.col_model', dash(record.model), dash(record.model)],
      ['smart.col_firmware', dash(record.firmware), dash(record.firmware)],
      ['smart.col_serial', cutSerial(serial), serial],
      ['smart.col_interface', dash(record.interface), dash(record.interface)],
      ['smart.col_capacity', dash(d.capacity), dash(d.capacity)],
      ['smart.col_media', d.media === 'Unknown' ? tr('smart.media_unknown') : d.media, d.media],
    ];
    for (const [key, value, tip] of cells) {
      const cell = el(this.doc, 'div', 'smart-info-cell');
      const v = el(this.doc, 'div', 'c-value', value);
      v.title = tip;
      cell.append(el(this.doc, 'div', 'c-label', tr(key)), v);
      grid.append(cell);
    }
    return grid;
  }

  tiles(d) {
    const row = el(this.doc, 'div', 'smart-tiles-row');
    const tiles = [
      ['⚡ ', 'smart.tile_wear', d.wear === null ? '—' : d.wear + '%'],
      ['⏱️ ', 'smart.tile_hours', d.hoursText],
      ['🔁 ', 'smart.tile_cycles', d.cycles === null ? '—' : String(d.cycles)],
      ['❌ ', 'smart.tile_uncorrected', String(d.uncorrected)],
    ];
    for (const [glyph, key, value] of tiles) {
      const tile = el(this.doc, 'div', 'smart-tile');
      tile.append(el(this.doc, 'div', 'tile-label', glyph + tr(key)), el(this.doc, 'div', 'tile-value', value));
      row.append(tile);
    }
    return row;
  }

  table(record) {
    const doc = this.doc;
    const wrap = el(doc, 'div', 'smart-table-wrap');
    const table = el(doc, 'table', 'smart-attr-table');
    const head = el(doc, 'tr');
    for (const key of COLUMNS) head.append(el(doc, 'th', '', tr(key)));
    table.append(el(doc, 'thead'), el(doc, 'tbody'));
    table.tHead.append(head);
    const rows = Array.isArray(record.attributes) ? record.attributes : [];
    const dash = (v) => (v === undefined || v === null ? '—' : String(v));
    if (!rows.length) {
      const tr0 = el(doc, 'tr');
      const td = el(doc, 'td', 'smart-no-attrs', tr('smart.no_attributes'));
      td.colSpan = COLUMNS.length;
      tr0.append(td);
      table.tBodies[0].append(tr0);
    }
    for (const r of rows) {
      const line = el(doc, 'tr');
      for (const v of [r.id, r.name, r.current, r.worst, r.threshold, r.raw]) line.append(el(doc, 'td', '', dash(v)));
      const [word, tone] = attributeStatus(r.status);
      const cell = el(doc, 'td');
      cell.append(el(doc, 'span', 'attr-dot ' + tone), doc.createTextNode(word));
      line.append(cell);
      table.tBodies[0].append(line);
    }
    wrap.append(table);
    return wrap;
  }

  adminButton() {
    const b = this.button('smart-admin-btn', 'smart-admin-btn', tr('smart.run_admin'));
    b.addEventListener('click', async () => {
      b.disabled = true;
      b.textContent = tr('smart.restarting');
      let failed = false;
      try {
        const answer = await invoke('restart_as_admin', { deviceId: this.select.value || '' });
        failed = !!(answer && answer.success === false);
      } catch {
        failed = true;
      }
      if (failed) {
        b.disabled = false;
        b.textContent = tr('smart.run_admin');
      }
    });
    return b;
  }
}

export function openSmartTools(win, deviceId) {
  new SmartPanel(win, deviceId === undefined || deviceId === null ? undefined : String(deviceId)).open();
}
