// The Memory Optimizer: physical memory with a bar, the processes by memory,
// ending a process after a confirmation, and the optimize button. It loads on
// opening and after each action; it has no timer of its own.
import { confirmDialog, showToast } from '../../lib/page-state.js';
import { invoke } from '../../host/host.js';
import { fmtSize, fmtCount } from '../../lib/format.js';
import { memoryFigures, displayName, cpuText, lastCell, failed, optimizeOutcome, availableChange } from './memory-model.js';
import { tr, trCount } from '../../lib/tr.js';
import { elementIn as el } from '../../lib/dom.js';
import { panelFrame, signButton, showPanel } from '../../ui/dialogs.js';

const OVERLAY_ID = 'mem-overlay';

const message = (err) => (err && err.message ? err.message : String(err));

function cell(doc, text, width) {
  const c = el(doc, 'span', 'mem-cell', text);
  c.style.cssText = 'flex:0 0 ' + width + 'px;text-align:right;font-variant-numeric:tabular-nums;';
  return c;
}

class MemoryPanel {
  constructor(win) {
    this.win = win;
    this.doc = win.document;
  }

  open() {
    const doc = this.doc;
    doc.getElementById(OVERLAY_ID)?.remove();
    const refresh = signButton(doc, null, 'mem-refresh', '⟳', tr('mem.refresh'));
    refresh.addEventListener('click', () => this.load());
    this.closeButton = signButton(doc, null, 'mem-close', '✕', tr('welcome.close'));
    this.closeButton.addEventListener('click', () => this.close());
    const { overlay, card, header, heading } = panelFrame(doc, {
      overlayId: OVERLAY_ID, overlayClass: 'vt-overlay vt-overlay-dim', cardClass: 'vt-card vt-card-xl', headerClass: 'mem-head',
      titleTag: 'h3', titleClass: 'mem-title', titleId: 'mem-title', title: '🧠 ' + tr('mem.title'),
      buttons: [refresh, this.closeButton],
    });
    this.overlay = overlay;
    card.style.maxWidth = '760px';
    header.style.cssText = 'display:flex;align-items:center;gap:8px;margin-bottom:12px;';
    heading.style.cssText = 'flex:1;margin:0;';
    card.append(this.memoryBlock(), this.actionRow(), this.outcomeLine());
    this.list = el(doc, 'div', 'mem-list');
    this.list.id = 'mem-list';
    this.list.style.cssText = 'min-height:280px;overflow-y:auto;flex:1 1 auto;';
    card.append(this.list);
    overlay.addEventListener('click', (e) => { if (e.target === overlay) this.close(); });
    this.hide = showPanel(this.win, overlay, () => this.close());
    this.closeButton.focus();
    return this.load();
  }

  close() {
    if (this.hide) this.hide();
    this.hide = null;
  }

  memoryBlock() {
    const doc = this.doc;
    const block = el(doc, 'div', 'mem-block');
    const bar = el(doc, 'div', 'mem-bar');
    bar.style.cssText = 'height:16px;border-radius:8px;background:rgba(127,127,127,.25);overflow:hidden;';
    this.barFill = el(doc, 'div', 'mem-bar-fill');
    this.barFill.style.cssText = 'height:100%;width:0%;border-radius:8px;background:linear-gradient(90deg,#3b82f6,#22c55e);transition:width .45s;';
    bar.append(this.barFill);
    const figures = el(doc, 'div', 'mem-figures');
    figures.style.cssText = 'display:flex;justify-content:space-between;margin:8px 0 12px;';
    for (const [key, id] of [['mem.used', 'mem-used'], ['mem.available', 'mem-avail'], ['mem.total', 'mem-total']]) {
      const box = el(doc, 'div', 'mem-figure');
      const label = el(doc, 'div', 'mem-label', tr(key));
      label.style.cssText = 'font-size:11px;opacity:.7;';
      const value = el(doc, 'div', 'mem-value', '—');
      value.id = id;
      value.style.fontWeight = 'bold';
      box.append(label, value);
      figures.append(box);
    }
    block.append(bar, figures);
    return block;
  }

  actionRow() {
    const doc = this.doc;
    const row = el(doc, 'div', 'mem-actions');
    row.style.cssText = 'display:flex;align-items:center;gap:12px;margin-bottom:8px;';
    this.optimizeButton = el(doc, 'button', 'mem-optimize', '⚡ ' + tr('mem.optimize_all'));
    this.optimizeButton.id = 'mem-optimize';
    this.optimizeButton.type = 'button';
    this.optimizeButton.addEventListener('click', () => this.optimize());
    this.status = el(doc, 'span', 'mem-status');
    this.status.id = 'mem-status';
    this.status.setAttribute('aria-live', 'polite');
    this.status.style.cssText = 'flex:1;text-align:right;';
    row.append(this.optimizeButton, this.status);
    return row;
  }

  // The outcome of the last Optimize and the available memory it read
  // before and after, on a line of its own above the list: the reloads
  // leave it alone, so it stays in view until the next Optimize.
  outcomeLine() {
    const doc = this.doc;
    const line = el(doc, 'div', 'mem-outcome');
    line.setAttribute('aria-live', 'polite');
    line.style.cssText = 'display:flex;flex-wrap:wrap;gap:4px 12px;margin-bottom:8px;min-height:1.4em;';
    this.result = el(doc, 'span', 'mem-result');
    this.result.id = 'mem-result';
    this.result.style.fontWeight = 'bold';
    this.readings = el(doc, 'span', 'mem-result-available');
    this.readings.id = 'mem-result-available';
    this.readings.hidden = true;
    line.append(this.result, this.readings);
    return line;
  }

  showOutcome(text, change) {
    this.result.textContent = text;
    this.readings.textContent = change ? tr('mem.available_change', { before: fmtSize(change.before), after: fmtSize(change.after) }) : '';
    this.readings.hidden = !change;
  }

  setStatus(text) { this.status.textContent = text; }

  async load() {
    this.setStatus(tr('mem.loading'));
    const [info, rows] = await Promise.all([
      invoke('get_memory_info').catch(() => null),
      invoke('list_processes').catch(() => null),
    ]);
    try {
      this.showMemory(failed(info) ? null : info);
      const list = Array.isArray(rows) ? rows : [];
      this.showRows(list);
      this.setStatus(list.length ? fmtCount(list.length) + ' ' + tr('mem.processes') : tr('mem.no_processes'));
    } catch (err) {
      this.setStatus(message(err));
    }
  }

  showMemory(info) {
    const m = memoryFigures(info);
    const set = (id, bytes) => { const node = this.doc.getElementById(id); if (node) node.textContent = fmtSize(bytes); };
    set('mem-used', m.used);
    set('mem-avail', m.available);
    set('mem-total', m.total);
    this.barFill.style.width = m.width;
  }

  showRows(rows) {
    this.list.textContent = '';
    if (!rows.length) {
      const empty = el(this.doc, 'div', 'mem-empty', tr('mem.no_processes'));
      empty.style.cssText = 'text-align:center;padding:24px;opacity:.7;';
      this.list.append(empty);
      return;
    }
    for (const row of rows) this.list.append(this.rowElement(row));
  }

  rowElement(row) {
    const doc = this.doc;
    const line = el(doc, 'div', 'mem-row');
    line.dataset.pid = String(row.pid);
    line.style.cssText = 'display:flex;align-items:center;gap:8px;padding:4px 2px;border-bottom:1px solid rgba(127,127,127,.2);';
    const name = el(doc, 'span', 'mem-name', displayName(row));
    name.title = displayName(row);
    name.style.cssText = 'flex:1 1 auto;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;';
    const last = el(doc, 'span', 'mem-last');
    // One fixed width for the crown, the lock and the Kill button alike: a
    // cell sized by its content would move the figures before it.
    last.style.cssText = 'flex:0 0 84px;min-width:0;overflow:hidden;text-align:center;';
    const kind = lastCell(row);
    if (kind === 'self') {
      last.textContent = '👑';
      last.title = tr('mem.this_app');
    } else if (kind === 'protected') {
      last.textContent = '🔒';
      last.title = tr('mem.protected');
    } else {
      const kill = el(doc, 'button', 'mem-kill', tr('mem.kill'));
      kill.type = 'button';
      kill.style.cssText = 'color:#ef4444;border:1px solid rgba(239,68,68,.6);background:transparent;border-radius:4px;padding:1px 8px;cursor:pointer;'
        + 'max-width:100%;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;';
      kill.title = tr('mem.kill');
      kill.addEventListener('click', () => this.kill(row));
      last.append(kill);
    }
    line.append(name, cell(doc, String(row.pid), 60), cell(doc, cpuText(row.cpu), 58), cell(doc, fmtSize(row.memory || 0), 90), last);
    return line;
  }

  async kill(row) {
    const name = displayName(row);
    const ok = await confirmDialog(this.win, tr('mem.kill_confirm', { name, pid: row.pid }), { irreversible: true });
    if (ok !== true) return;
    let answer;
    try {
      answer = await invoke('kill_process', { pid: row.pid });
    } catch (err) {
      answer = { success: false, error: message(err) };
    }
    if (failed(answer)) {
      const text = tr('mem.kill_failed', { name, error: answer && answer.error != null ? answer.error : '' });
      this.setStatus(text);
      showToast(this.win, text, 'error');
      return;
    }
    const text = tr('mem.killed', { name: answer.name || name });
    this.setStatus(text);
    showToast(this.win, text, 'success');
    await this.load();
  }

  async optimize() {
    this.optimizeButton.disabled = true;
    this.showOutcome('', null);
    this.setStatus(tr('mem.optimizing'));
    try {
      const result = await invoke('optimize_memory');
      if (failed(result)) throw new Error(result && result.error ? result.error : 'optimize_memory');
      const [key, vars, toast] = optimizeOutcome(result);
      const text = key === 'mem.freed' ? tr(key, { size: fmtSize(vars.size) }) : trCount(key, vars);
      this.showOutcome(text, availableChange(result));
      if (toast) showToast(this.win, text, toast);
    } catch (err) {
      this.showOutcome(message(err), null);
    }
    this.optimizeButton.disabled = false;
    if (this.doc.contains(this.overlay)) await this.load();
  }
}

// Opens the panel (closing one already open); resolves once the first load is shown.
export function openMemoryPanel(win) {
  return new MemoryPanel(win).open();
}
