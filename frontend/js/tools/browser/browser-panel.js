// The browser cleaner panel ("Browser Cleaner…"): lists the browsers the
// back end finds with the size of their cookie stores and caches, lets the
// user tick cookies and caches per browser (optionally for one profile) and
// cleans the ticked parts one browser after the other.
import { confirmDialog, showToast } from '../../lib/page-state.js';
import { invoke } from '../../host/host.js';
import { askWhileWanted, isNotNow } from '../../lib/ask-again.js';
import { fmtSize } from '../../lib/format.js';
import { FIGURE_CELL, installCutTips } from '../../ui/cut-figures.js';
// Every number this panel puts into a text is a count: written the page's way.
import { trCount as tr } from '../../lib/tr.js';
import { elementIn as el } from '../../lib/dom.js';
import { panelFrame, signButton, showPanel } from '../../ui/dialogs.js';
import {
  browsersFrom, browserRow, withCleaned, emojiFor, rowTooltip, cleaningPlan, freedOf, failureOf, resultText,
} from './browser-model.js';

const OVERLAY_ID = 'browser-overlay';

// The panel on screen, so opening another one first closes it.
let current = null;

const failureText = (err) => (err && err.message ? err.message : String(err));

class BrowserPanel {
  constructor(win) {
    this.win = win;
    this.doc = win.document;
    this.icons = new Map();  // exe -> data URL, for the life of the panel
    this.browsers = [];
    this.cleaned = new Map();  // name -> row of each browser cleaned in this panel
  }

  open() {
    if (current) current.close();
    this.doc.getElementById(OVERLAY_ID)?.remove();
    current = this;
    const doc = this.doc;
    const close = signButton(doc, 'browser-close', 'smart-close', '✕', tr('welcome.close'));
    const { overlay, card } = panelFrame(doc, {
      overlayId: OVERLAY_ID, overlayClass: 'smart-overlay', cardClass: 'smart-card browser-card', headerClass: 'smart-header',
      titleClass: 'smart-title', titleId: 'browser-title', title: '🧹 ' + tr('browser.title'), buttons: [close],
    });
    this.overlay = overlay;
    const body = el(doc, 'div', 'smart-body');
    const toolbar = this.toolbar();
    this.status = el(doc, 'div', 'smart-status');
    this.status.id = 'browser-status';
    this.status.setAttribute('aria-live', 'polite');
    this.list = el(doc, 'div', 'browser-list');
    this.list.id = 'browser-list';
    installCutTips(this.list);
    body.append(toolbar, this.status, this.list);
    card.append(body);

    close.addEventListener('click', () => this.close());
    overlay.addEventListener('click', (e) => { if (e.target === overlay) this.close(); });
    this.hide = showPanel(this.win, overlay, () => this.close());
    close.focus();
    this.load();
  }

  // The Escape listener and the icons go with the panel, however it closes.
  close() {
    if (this.hide) this.hide();
    this.hide = null;
    this.icons.clear();
    this.browsers = [];
    this.cleaned.clear();
    if (current === this) current = null;
  }

  // Refresh, the four selection buttons and Clean Selected, wired.
  toolbar() {
    const bar = el(this.doc, 'div', 'browser-toolbar');
    bar.id = 'browser-toolbar';
    const ghost = (id, text, action) => {
      const b = this.button(id, 'browser-btn ghost', text);
      b.addEventListener('click', action);
      return b;
    };
    this.cleanButton = this.button('browser-clean', 'browser-btn danger', '🗑️ ' + tr('browser.clean_selected'));
    this.cleanButton.addEventListener('click', () => this.clean());
    bar.append(
      ghost('browser-refresh', '⟳ ' + tr('action.refresh'), () => this.load()),
      ghost('browser-select-all', tr('trash.select_all'), () => this.tick('.browser-check', true)),
      ghost('browser-select-none', tr('dup.select_none'), () => this.tick('.browser-check', false)),
      ghost('browser-select-cookies', tr('browser.select_cookies'), () => this.tick('.browser-check[data-part="cookies"]', true)),
      ghost('browser-select-caches', tr('browser.select_caches'), () => this.tick('.browser-check[data-part="cache"]', true)),
      this.cleanButton);
    return bar;
  }

  button(id, className, text) {
    const b = el(this.doc, 'button', className, text);
    b.id = id;
    b.type = 'button';
    return b;
  }

  setStatus(text, { spinner = false, error = false } = {}) {
    this.status.className = 'smart-status' + (error ? ' err' : '');
    this.status.textContent = '';
    if (spinner) this.status.append(el(this.doc, 'span', 'smart-spinner'));
    this.status.append(this.doc.createTextNode(text));
  }

  tick(selector, on) {
    for (const box of this.list.querySelectorAll(selector)) box.checked = on;
  }

  async load() {
    this.setStatus(tr('browser.scanning'), { spinner: true });
    this.cleanButton.disabled = true;
    let answer;
    try {
      answer = await invoke('list_browser_data', undefined, this.win);
    } catch (err) {
      this.setStatus(tr('status.error_prefix') + failureText(err), { error: true });
      return;
    }
    if (current !== this) return;
    const failed = !Array.isArray(answer) ? failureOf(answer) : null;
    if (failed !== null) {
      this.setStatus(tr('status.error_prefix') + failed, { error: true });
      return;
    }
    this.browsers = withCleaned(browsersFrom(answer).map(browserRow), this.cleaned);
    this.render();
    this.setStatus(tr('browser.detected', { n: this.browsers.length }));
  }

  render() {
    const doc = this.doc;
    this.list.textContent = '';
    if (!this.browsers.length) {
      this.list.append(el(doc, 'div', 'browser-empty', tr('browser.none_found')));
      return;
    }
    const head = el(doc, 'div', 'browser-row browser-row-head');
    for (const [glyph, key] of [['✔ ', 'browser.col_browser'], ['🍪 ', 'browser.col_cookies'], ['💾 ', 'browser.col_cache'], ['', 'browser.col_total']])
      head.append(el(doc, 'span', '', glyph + tr(key)));
    this.list.append(head);
    for (const b of this.browsers) this.list.append(this.row(b));
    this.loadIcons();
    this.cleanButton.disabled = false;
  }

  row(b) {
    const doc = this.doc;
    const line = el(doc, 'div', 'browser-row');
    line.dataset.name = b.name;
    line.title = rowTooltip(b);
    const rowBox = el(doc, 'input', 'browser-row-check');
    rowBox.type = 'checkbox';
    rowBox.title = tr('browser.select_all_for', { name: b.name });
    const wrap = el(doc, 'span', 'browser-icon-wrap');
    const img = el(doc, 'img', 'browser-icon');
    img.alt = '';
    img.hidden = true;
    if (b.exe) img.dataset.exe = b.exe;
    wrap.append(el(doc, 'span', 'browser-emoji', emojiFor(b.name)), img);
    const cookies = this.part(b, 'cookies', b.cookieSize, b.cookiePaths.length, 'browser.clean_cookies_for');
    const cache = this.part(b, 'cache', b.cacheSize, b.cachePaths.length, 'browser.clean_cache_for');
    rowBox.addEventListener('change', () => {
      for (const box of line.querySelectorAll('.browser-check')) box.checked = rowBox.checked;
    });
    const name = el(doc, 'span', 'browser-name-text', b.name);
    // Flagged from the listing, so nobody has to try a clean to find out.
    if (b.running) name.append(' ', el(doc, 'span', 'browser-running', tr('browser.running')));
    line.append(rowBox, wrap, name, cookies, cache);
    if (b.profiles.length > 1) line.append(this.profileChoice(b));
    line.append(el(doc, 'span', 'browser-total ' + FIGURE_CELL, fmtSize(b.total)));
    return line;
  }

  part(b, name, size, count, tipKey) {
    const doc = this.doc;
    const label = el(doc, 'label', 'browser-part');
    label.title = tr(tipKey, { name: b.name });
    const box = el(doc, 'input', 'browser-check');
    box.type = 'checkbox';
    box.dataset.name = b.name;
    box.dataset.part = name;
    // The size and the file count are one figure, cut within the column.
    const figure = el(doc, 'span', 'browser-figure ' + FIGURE_CELL, fmtSize(size));
    if (count) figure.append(el(doc, 'span', 'browser-fcount', ' · ' + count));
    label.append(box, figure);
    return label;
  }

  profileChoice(b) {
    const select = el(this.doc, 'select', 'browser-profile');
    select.dataset.name = b.name;
    const all = el(this.doc, 'option', '', tr('browser.all_profiles'));
    all.value = '';
    select.append(all);
    b.profiles.forEach((p, i) => {
      const o = el(this.doc, 'option', '', b.profileNames[i]);
      o.value = p;
      select.append(o);
    });
    return select;
  }

  // Each program's icon, kept for the life of the panel. One the back end
  // could not draw now is asked again with the pictures' back-off, then
  // slowly, the emoji standing in meanwhile, for as long as the panel is
  // open.
  loadIcons() {
    const wait = (ms) => new Promise((resolve) => this.win.setTimeout(resolve, ms));
    for (const img of this.list.querySelectorAll('img.browser-icon[data-exe]')) {
      const exe = img.dataset.exe;
      if (this.icons.has(exe)) { this.showIcon(img, this.icons.get(exe)); continue; }
      // One ask: the data URL, null for none (or the panel gone), undefined
      // for "not now".
      const once = async () => {
        if (current !== this) return null;
        let answer;
        try {
          answer = await invoke('get_browser_icon', { exe }, this.win);
        } catch {
          return null;
        }
        if (typeof answer === 'string' && answer.startsWith('data:')) return answer;
        return isNotNow(answer) ? undefined : null;
      };
      askWhileWanted(once, wait, { wanted: () => current === this }).then((url) => {
        if (!url || current !== this) return;
        this.icons.set(exe, url);
        this.showIcon(img, url);
      });
    }
  }

  showIcon(img, url) {
    img.src = url;
    img.hidden = false;
    const emoji = img.parentNode?.querySelector('.browser-emoji');
    if (emoji) emoji.hidden = true;
  }

  // The name a profile folder of browser `name` shows by; null for none.
  profileName(name, profile) {
    if (profile === null || profile === undefined) return null;
    const b = this.browsers.find((row) => row.name === name);
    const at = b ? b.profiles.indexOf(profile) : -1;
    return at >= 0 ? b.profileNames[at] : profile;
  }

  profileOf(name) {
    for (const select of this.list.querySelectorAll('select.browser-profile'))
      if (select.dataset.name === name) return select.value;
    return null;
  }

  async clean() {
    const ticks = [...this.list.querySelectorAll('.browser-check')].filter((b) => b.checked)
      .map((b) => [b.dataset.name, b.dataset.part]);
    if (!ticks.length) { this.setStatus(tr('browser.nothing_selected')); return; }
    const { plan, parts } = cleaningPlan(ticks, (name) => this.profileOf(name));
    // The question names each browser, its profile and what goes.
    const lines = plan.map((step) => '• ' + step.name + ' (' + (this.profileName(step.name, step.profile) ?? tr('browser.all_profiles')) + '): '
      + [step.cookies && tr('browser.col_cookies'), step.cache && tr('browser.col_cache')].filter(Boolean).join(', '));
    // Only cookies hold the sign-ins; a cache-only clean keeps them.
    const signsOut = plan.some((step) => step.cookies);
    const question = tr('browser.confirm', { n: parts, browsers: plan.length }) + '\n\n' + lines.join('\n')
      + (signsOut ? '\n\n' + tr('browser.signout') : '');
    if (!(await confirmDialog(this.win, question))) return;
    this.cleanButton.disabled = true;
    let freed = 0;
    const failures = [];
    for (const [i, step] of plan.entries()) {
      this.setStatus(tr('browser.cleaning', { i: i + 1, n: plan.length, name: step.name }), { spinner: true });
      let failure;
      try {
        const answer = await invoke('clean_browser', step, this.win);
        failure = failureOf(answer);
        if (failure === null) {
          freed += freedOf(answer);
          const row = this.browsers.find((b) => b.name === step.name);
          if (row) this.cleaned.set(step.name, row);
        }
      } catch (err) {
        failure = failureText(err);
      }
      if (failure !== null) {
        console.warn('browser cleaner: ' + step.name + ': ' + failure);
        failures.push(step.name + ': ' + failure);
      }
    }
    const size = fmtSize(freed);
    const result = failures.length
      ? tr('browser.cleaned_failed', { done: plan.length - failures.length, failed: failures.length, size })
      : tr('browser.cleaned', { n: plan.length, size });
    this.setStatus(result);
    showToast(this.win, resultText(result, failures), failures.length ? 'warning' : 'success');
    if (current === this) this.load();
  }
}

export function openBrowserCleaner(win) {
  new BrowserPanel(win).open();
}
