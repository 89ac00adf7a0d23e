// The App Manager panel of the Tools menu: the installed applications with
// publisher, version, size and date, sortable and filterable; ticked ones can
// be uninstalled (normally or as administrator) and updated through the
// system package manager. One application at a time; every outside text goes
// in as text.
import { alertDialog, confirmDialog, showToast } from '../../lib/page-state.js';
import { invoke } from '../../host/bridge.js';
import { askAgain, isNotNow } from '../../lib/ask-again.js';
import { visibleApps, nextSort, findUpdate, updateCandidates, canUninstallHere, dateText } from './app-model.js';
// Every number this panel puts into a text is a count: written the page's way.
import { trCount as tr } from '../../lib/tr.js';
import { fmtSize, fmtCount } from '../../lib/format.js';
import { elementIn as make } from '../../lib/dom.js';
import { showPanel } from '../../ui/dialogs.js';
import { FIGURE_CELL, installCutTips } from '../../ui/cut-figures.js';

export const OVERLAY_ID = 'app-manager-overlay';

const COLUMNS = [
  ['name', 'appmgr.sort_name'], ['publisher', 'appmgr.sort_publisher'], ['version', 'appmgr.sort_version'],
  ['update', 'appmgr.column_update'], ['size', 'appmgr.sort_size'], ['date', 'appmgr.sort_date'],
];

const failureText = (err) => (err && err.message !== undefined ? String(err.message) : String(err));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// A reply's data: the envelope's "data" when the host sent one, else the reply.
function dataOf(answer) {
  if (isObject(answer) && 'success' in answer && 'data' in answer && answer.success !== false) return answer.data;
  return answer;
}

// An action's outcome: done, or failed with the answer's error, else its output.
function outcomeOf(answer, doneWhen) {
  const data = dataOf(answer);
  if (isObject(answer) && answer.success === false) {
    return { done: false, error: String(answer.error ?? answer.output ?? '') };
  }
  if (doneWhen(data)) return { done: true };
  return { done: false, error: String((isObject(data) && (data.error || data.output)) || '') };
}

class AppManager {
  constructor(win) {
    this.win = win;
    this.doc = win.document;
    this.apps = [];
    this.sort = { key: 'name', dir: 1 };
    this.filter = '';
    this.icons = new Map();
    this.check = null;
  }

  open() {
    this.doc.getElementById(OVERLAY_ID)?.remove();
    this.build();
    this.hide = showPanel(this.win, this.overlay, () => this.close());
    this.closeButton.focus?.();
    return this.load();
  }

  close() {
    this.hide();
  }

  button(className, text) {
    const b = make(this.doc, 'button', className, text);
    b.type = 'button';
    return b;
  }

  build() {
    const { doc } = this;
    this.overlay = make(doc, 'div', 'vt-overlay vt-overlay-dim');
    this.overlay.id = OVERLAY_ID;
    const card = make(doc, 'div', 'vt-card vt-card-xl am-card');
    const head = make(doc, 'div', 'am-head-bar');
    head.append(make(doc, 'h3', 'am-title', '📦 ' + tr('tools.app_manager')));
    this.closeButton = this.button('am-close', '✕');
    this.closeButton.setAttribute('aria-label', tr('trash.close'));
    head.append(this.closeButton);

    const bar = make(doc, 'div', 'am-toolbar');
    const refresh = this.button('am-refresh', '⟳ ' + tr('appmgr.refresh'));
    const all = this.button('am-select-all', tr('appmgr.select_all'));
    const none = this.button('am-select-none', tr('appmgr.select_none'));
    this.checkButton = this.button('am-check-updates', '🔄 ' + tr('appmgr.check_updates'));
    this.updateButton = this.button('am-update-btn', '⬆ ' + tr('appmgr.update_all'));
    this.filterBox = make(doc, 'input', 'am-filter');
    this.filterBox.type = 'search';
    this.filterBox.placeholder = tr('appmgr.filter_placeholder');
    this.filterBox.setAttribute('aria-label', tr('appmgr.filter_placeholder'));
    this.status = make(doc, 'span', 'am-status');
    this.status.setAttribute('aria-live', 'polite');
    bar.append(refresh, all, none, this.checkButton, this.updateButton, this.filterBox, this.status);

    this.list = make(doc, 'div', 'am-list');
    installCutTips(this.list);
    const foot = make(doc, 'div', 'am-footer');
    this.total = make(doc, 'span', 'am-total');
    this.adminButton = this.button('am-admin-btn', '🛡️ ' + tr('appmgr.uninstall_admin'));
    this.adminButton.title = tr('appmgr.admin_hint');
    this.uninstallButton = this.button('am-uninstall-btn', '🗑️ ' + tr('appmgr.uninstall_selected'));
    foot.append(this.total, this.adminButton, this.uninstallButton);
    card.append(head, bar, this.list, foot);
    this.overlay.append(card);

    this.closeButton.addEventListener('click', () => this.close());
    this.overlay.addEventListener('click', (e) => { if (e.target === this.overlay) this.close(); });
    refresh.addEventListener('click', () => this.load());
    all.addEventListener('click', () => this.tickShown(true));
    none.addEventListener('click', () => this.tickShown(false));
    this.filterBox.addEventListener('input', () => { this.filter = this.filterBox.value; this.render(); });
    this.checkButton.addEventListener('click', () => this.checkFromButton());
    this.updateButton.addEventListener('click', () => this.updateAll());
    this.uninstallButton.addEventListener('click', () => this.uninstall(false));
    this.adminButton.addEventListener('click', () => this.uninstall(true));
  }

  setStatus(text, { spinner = false, error = false, tooltip = '' } = {}) {
    this.status.className = error ? 'am-status err' : 'am-status';
    this.status.title = tooltip;
    this.status.replaceChildren();
    if (spinner) this.status.append(make(this.doc, 'span', 'smart-spinner'));
    this.status.append(text);
  }

  setUninstallEnabled(on) {
    this.uninstallButton.disabled = !on;
    this.adminButton.disabled = !on;
  }

  updateLabel(count = 0) {
    this.updateButton.textContent = '⬆ ' + tr('appmgr.update_all') + (count > 0 ? ` (${fmtCount(count)})` : '');
  }

  async load() {
    const { t } = this;
    this.setStatus(tr('appmgr.loading'), { spinner: true });
    this.setUninstallEnabled(false);
    this.updateLabel();
    let answer;
    try {
      answer = await invoke('list_installed_apps', {});
    } catch (err) {
      return this.loadFailed(failureText(err));
    }
    if (isObject(answer) && answer.success === false) return this.loadFailed(String(answer.error ?? ''));
    const data = Array.isArray(answer) ? answer : isObject(answer) && Array.isArray(answer.data) ? answer.data : [];
    this.apps = data.filter(isObject).map((a) => ({ ...a, checked: false, update_available: '', update_id: '', update_source: '' }));
    this.render();
    this.setStatus(tr('appmgr.found', { n: this.apps.length }));
    return this.runCheck(false);
  }

  loadFailed(text) {
    this.apps = [];
    this.list.replaceChildren(make(this.doc, 'div', 'am-empty', tr('status.error_prefix') + text));
    this.total.textContent = '';
    this.setStatus(tr('status.error'), { error: true });
  }

  render() {
    const { doc } = this;
    if (this.apps.length === 0) {
      this.list.replaceChildren(make(doc, 'div', 'am-empty', tr('appmgr.no_apps')));
      this.total.textContent = '';
      this.setUninstallEnabled(false);
      return;
    }
    const shown = visibleApps(this.apps, this.filter, this.sort.key, this.sort.dir);
    const rows = [this.headerRow()];
    if (shown.length === 0) rows.push(make(doc, 'div', 'am-no-match', tr('appmgr.no_matches')));
    for (const app of shown) rows.push(this.appRow(app));
    this.list.replaceChildren(...rows);
    this.loadIcons();
    const size = fmtSize(shown.reduce((sum, a) => sum + (Number(a.install_size) || 0), 0));
    this.total.textContent = this.filter.trim()
      ? tr('appmgr.total_filtered', { n: shown.length, total: this.apps.length, size })
      : tr('appmgr.total', { n: shown.length, size });
    this.setUninstallEnabled(true);
  }

  headerRow() {
    const { doc } = this;
    const head = make(doc, 'div', 'am-head');
    head.append(make(doc, 'span'));
    for (const [key, label] of COLUMNS) {
      if (key === 'update') { head.append(make(doc, 'span', 'am-col', tr(label))); continue; }
      const current = this.sort.key === key;
      const b = this.button('am-sort-col' + (key === 'size' ? ' am-right' : ''), tr(label) + ' ');
      b.dataset.key = key;
      const mark = make(doc, 'span', current ? 'am-sort-mark' : 'am-sort-mark am-faded',
        current ? (this.sort.dir === 1 ? '▲' : '▼') : '↕');
      b.append(mark);
      const tip = current ? tr(this.sort.dir === 1 ? 'appmgr.sort_ascending' : 'appmgr.sort_descending') : tr('appmgr.sort_direction');
      b.title = tip;
      b.setAttribute('aria-label', tr(label) + ' - ' + tip);
      b.addEventListener('click', () => { this.sort = nextSort(this.sort, key); this.render(); });
      head.append(b);
    }
    return head;
  }

  appRow(app) {
    const { doc } = this;
    const row = make(doc, 'div', 'am-item');
    row.dataset.idx = String(this.apps.indexOf(app));
    row.title = String(app.install_location ?? '');
    const box = make(doc, 'input');
    box.type = 'checkbox';
    const removable = canUninstallHere(app);
    box.checked = !!app.checked;
    const nameCell = make(doc, 'span', 'am-name');
    if (app.icon_path) {
      const img = make(doc, 'img', 'am-icon');
      img.width = 20;
      img.height = 20;
      img.alt = '';
      img.hidden = true;
      img.dataset.icon = String(app.icon_path);
      nameCell.append(img);
    }
    // The name keeps the cell's width; a note on why the row cannot be
    // uninstalled here goes on a line of its own under it.
    const lines = make(doc, 'span', 'am-name-lines');
    lines.append(make(doc, 'span', 'am-name-text', String(app.name ?? '')));
    if (!removable) {
      const why = make(doc, 'span', 'am-no-uninstall', tr('appmgr.not_here'));
      why.title = why.textContent;
      lines.append(why);
    }
    nameCell.append(make(doc, 'span', 'am-icon-fallback', '📦'), lines);
    const update = make(doc, 'span', 'am-update');
    if (app.update_available) {
      update.textContent = '⬆ ' + app.update_available;
      update.title = tr('appmgr.update_available');
    }
    row.append(box, nameCell, make(doc, 'span', 'am-publisher', String(app.publisher ?? '')),
      make(doc, 'span', 'am-version ' + FIGURE_CELL, String(app.version ?? '')), update,
      make(doc, 'span', 'am-size ' + FIGURE_CELL, fmtSize(app.install_size)), make(doc, 'span', 'am-date ' + FIGURE_CELL, dateText(app.install_date)));
    row.addEventListener('click', (e) => {
      if (e.target === box) { app.checked = box.checked; return; }
      app.checked = !app.checked;
      box.checked = app.checked;
    });
    return row;
  }

  // The icons of the rows shown: each path asked once and kept (a data URL,
  // or "" for none). One the back end could not draw now is no answer:
  // the fallback stands in and it is asked again with the pictures'
  // back-off, after the others.
  async loadIcons() {
    const images = [...this.list.querySelectorAll('img.am-icon')];
    const show = (path) => {
      for (const img of images) if (img.dataset.icon === path) this.showIcon(img, this.icons.get(path) ?? '');
    };
    const paths = [...new Set(images.map((img) => img.dataset.icon))];
    for (const path of paths) if (this.icons.has(path)) show(path);
    let todo = paths.filter((path) => !this.icons.has(path));
    const wait = (ms) => new Promise((resolve) => this.win.setTimeout(resolve, ms));
    await askAgain(async () => {
      const later = [];
      for (const path of todo) {
        const url = await this.askIcon(path);
        if (url === undefined) later.push(path);
        else this.icons.set(path, url);
        show(path);
      }
      todo = later;
      return todo.length ? undefined : true;
    }, wait);
  }

  // One ask: the icon's data URL, "" for none (or a failed call), or
  // undefined when it could not be drawn now.
  async askIcon(path) {
    let answer;
    try {
      answer = await invoke('get_app_icon', { path });
    } catch {
      return '';
    }
    if (typeof answer === 'string') return answer;
    if (isObject(answer) && typeof answer.data === 'string') return answer.data;
    return isNotNow(answer) ? undefined : '';
  }

  showIcon(img, url) {
    const fallback = img.nextElementSibling;
    if (url) {
      img.src = url;
      img.hidden = false;
      if (fallback) fallback.hidden = true;
    } else {
      img.hidden = true;
      if (fallback) fallback.hidden = false;
    }
  }

  tickShown(on) {
    for (const app of visibleApps(this.apps, this.filter, this.sort.key, this.sort.dir)) app.checked = on;
    for (const box of this.list.querySelectorAll('.am-item input[type="checkbox"]')) box.checked = on;
  }

  // One update check at a time: a second request joins the running one.
  runCheck(loud) {
    if (this.check) return this.check;
    this.check = this.checkNow(loud).finally(() => { this.check = null; });
    return this.check;
  }

  async checkNow(loud) {
    const { win } = this;
    const ticked = this.apps.filter((a) => a.checked);
    const targets = ticked.length ? ticked : this.apps;
    this.setStatus(ticked.length ? tr('appmgr.checking_selected', { n: ticked.length }) : tr('appmgr.checking_all'));
    const unsupported = (error) => {
      const text = tr('appmgr.update_unsupported', { error });
      this.setStatus(text);
      if (loud) showToast(this.win, text, 'warning');
      return 0;
    };
    let answer;
    try {
      answer = dataOf(await invoke('check_app_updates', {}));
    } catch (err) {
      return unsupported(failureText(err));
    }
    if (!isObject(answer) || answer.supported !== true) return unsupported(String((isObject(answer) && answer.error) || ''));
    const updates = Array.isArray(answer.updates) ? answer.updates.filter(isObject) : [];
    for (const app of this.apps) Object.assign(app, { update_available: '', update_id: '', update_source: '' });
    let count = 0;
    for (const app of targets) {
      const u = findUpdate(app, updates);
      if (!u) continue;
      app.update_available = String(u.available ?? '');
      app.update_id = String(u.id ?? '');
      app.update_source = String(u.source ?? '');
      count += 1;
    }
    this.render();
    this.updateLabel(count);
    const text = count ? tr('appmgr.updates_found', { n: count }) : tr('appmgr.up_to_date');
    this.setStatus(text);
    if (loud) showToast(this.win, text, count ? 'success' : 'info');
    return count;
  }

  async checkFromButton() {
    this.checkButton.disabled = true;
    this.checkButton.textContent = '🔄 ' + tr('appmgr.checking_updates');
    try {
      await this.runCheck(true);
    } finally {
      this.checkButton.disabled = false;
      this.checkButton.textContent = '🔄 ' + tr('appmgr.check_updates');
    }
  }

  // Failure lines as "• name: error", and the toast and alert of a finished run.
  report(statusText, failures, { adminHint = false } = {}) {
    const { win } = this;
    const lines = failures.map((f) => `• ${f.name || '?'}: ${f.error}`).join('\n');
    this.setStatus(statusText, { tooltip: lines });
    const names = failures.map((f) => f.name || '?').join(', ');
    showToast(this.win, statusText + (failures.length ? ' – ' + names : ''), failures.length ? 'warning' : 'success');
    if (failures.length) {
      alertDialog(this.win, tr('appmgr.failures_title') + '\n\n' + lines + (adminHint ? '\n\n' + tr('appmgr.admin_hint') : ''));
    }
  }

  async updateAll() {
    const { win } = this;
    this.updateButton.disabled = true;
    try {
      if (!this.apps.some((a) => a.update_id)) await this.checkFromButton();
      const { candidates, skippedSelf } = updateCandidates(this.apps);
      if (skippedSelf) showToast(this.win, tr('appmgr.self_update_skipped'), 'info');
      if (!candidates.length) {
        if (!skippedSelf) showToast(this.win, tr('appmgr.no_updates_selected'), 'info');
        return;
      }
      const ok = await confirmDialog(this.win, tr('appmgr.update_confirm', { n: candidates.length }) + '\n\n' + tr('appmgr.update_running_warning'));
      if (ok !== true) return;
      this.setUninstallEnabled(false);
      const failures = [];
      let done = 0;
      for (let i = 0; i < candidates.length; i++) {
        const app = candidates[i];
        this.setStatus(tr('appmgr.updating', { n: i + 1, total: candidates.length, name: String(app.name ?? '') }));
        this.updateButton.textContent = `⬆ ${i + 1}/${candidates.length}`;
        let outcome;
        try {
          const answer = await invoke('run_app_update', { id: app.update_id, source: app.update_source || '' });
          outcome = outcomeOf(answer, (d) => !(isObject(d) && d.success === false));
        } catch (err) {
          outcome = { done: false, error: failureText(err) };
        }
        if (outcome.done) {
          done += 1;
          Object.assign(app, { update_available: '', update_id: '', update_source: '' });
        } else {
          failures.push({ name: app.name, error: outcome.error });
          console.warn('[Vantorel] update failed:', app.name, outcome.error);
        }
      }
      this.updateLabel(this.apps.filter((a) => a.update_id).length);
      this.render();
      this.report(tr('appmgr.update_done', { done, failed: failures.length }), failures);
    } finally {
      this.updateButton.disabled = false;
      if (this.apps.length) this.setUninstallEnabled(true);
    }
  }

  async uninstall(asAdmin) {
    const { win } = this;
    const chosen = this.apps.filter((a) => a.checked);
    if (!chosen.length) return showToast(this.win, tr('toast.nothing_selected'), 'warning');
    // Rows of the system's package manager are never sent: nothing here can remove them.
    const ticked = chosen.filter(canUninstallHere);
    if (!ticked.length) return showToast(this.win, tr('appmgr.not_here'), 'info');
    const ask = asAdmin ? 'appmgr.uninstall_admin_confirm' : 'appmgr.uninstall_confirm';
    if (await confirmDialog(this.win, tr(ask, { n: ticked.length }), { irreversible: true }) !== true) return undefined;
    const pressed = asAdmin ? this.adminButton : this.uninstallButton;
    const label = pressed.textContent;
    this.setUninstallEnabled(false);
    const failures = [];
    let removed = 0;
    try {
      for (let i = 0; i < ticked.length; i++) {
        const app = ticked[i];
        pressed.textContent = tr('appmgr.uninstalling', { n: i + 1, total: ticked.length });
        let outcome;
        try {
          const answer = await invoke('uninstall_app', {
            name: String(app.name ?? ''),
            uninstallString: String(app.uninstall_string ?? ''),
            quietUninstall: String(app.quiet_uninstall ?? ''),
            isStoreApp: app.is_store_app === true,
            registryKey: String(app.registry_key ?? ''),
            runAsAdmin: asAdmin,
            installLocation: String(app.install_location ?? ''),
            packageId: '',
            packageSource: '',
          });
          outcome = outcomeOf(answer, (d) => isObject(d) && d.success === true);
        } catch (err) {
          outcome = { done: false, error: failureText(err) };
        }
        if (outcome.done) {
          removed += 1;
          this.apps.splice(this.apps.indexOf(app), 1);
          this.render();
        } else {
          failures.push({ name: app.name, error: outcome.error });
          console.warn('[Vantorel] uninstall failed:', app.name, outcome.error);
        }
      }
      this.report(tr('appmgr.uninstall_done', { done: removed, failed: failures.length }), failures, { adminHint: !asAdmin });
    } finally {
      pressed.textContent = label;
      this.setUninstallEnabled(true);
    }
    if (removed > 0) return this.load();
    return undefined;
  }
}

export function openAppManager(win) {
  return new AppManager(win).open();
}

export function installAppManager(win) {
  return { openAppManager: () => openAppManager(win) };
}
