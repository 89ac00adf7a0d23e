// The translation core: keeps the user's language choice, loads the table
// scripts from i18n/ on demand, re-labels the document, tells the back end
// the native menu texts and fires "locale-changed" after every change.
import { setTranslator } from '../lib/tr.js';
import { setPageLanguage } from '../lib/format.js';
import { invoke, hasInvoke } from '../host/host.js';
import {
  LANGUAGES, CODES, detectFrom, resolveChoice, systemCode, tablePresent, lookup, menuStrings, namesToLoad,
} from './i18n-core.js';

export const STORAGE_KEY = 'vantorel-lang';
export const DEBUG_KEY = 'vantorel-debug';
export const EVENT_NAME = 'locale-changed';

// A label that already reads the text is left alone: writing it again would
// still replace the element's contents and have the whole page laid out and
// drawn again, which at start-up (the document's English relabelled in
// English) is pure cost.
const ATTRS = [
  ['data-i18n', (el, text) => { if (el.textContent !== text) el.textContent = text; }],
  ['data-i18n-placeholder', (el, text) => { if (el.placeholder !== text) el.placeholder = text; }],
  ['data-i18n-title', (el, text) => { if (el.title !== text) el.title = text; }],
  ['data-i18n-aria-label', (el, text) => { if (el.getAttribute('aria-label') !== text) el.setAttribute('aria-label', text); }],
  // Texts come from the page's own table assets, never from outside input.
  ['data-i18n-html', (el, text) => { el.innerHTML = text; }],
];

function storageGet(win, key) {
  try { return win.localStorage.getItem(key); } catch { return null; }
}

function storageSet(win, key, value) {
  try { win.localStorage.setItem(key, value); } catch { /* storage may be off; the choice still applies */ }
}

// Adds one table script to the head and settles once it has run or failed.
// Scripts added together download side by side and run in the order added
// (async off).
function loadScript(win, name) {
  return new Promise((resolve) => {
    const s = win.document.createElement('script');
    s.async = false;
    s.src = 'i18n/' + name + '.js';
    s.onload = () => resolve(true);
    s.onerror = () => resolve(false);
    win.document.head.appendChild(s);
  });
}

// One per page load: the tables loaded so far, the raw choice and the
// resolved language, and the chain of table loads.
class Translator {
  constructor(win, load) {
    this.win = win;
    this.load = load;
    this.tables = {};
    // The entry document runs the English table (every language's fallback)
    // before the application script, fetched while the document is parsed:
    // the boot's first texts need no trip of their own.
    this.absorb();
    this.raw = storageGet(win, STORAGE_KEY) || 'auto';
    this.resolved = resolveChoice(this.raw, this.detectLocale());
    this.loading = Promise.resolve();
    this.persistChoice = null;
  }

  detectLocale() {
    const nav = this.win.navigator || {};
    const list = nav.languages && nav.languages.length ? nav.languages : [nav.language || 'en'];
    return detectFrom(list);
  }

  t(key) {
    return lookup(this.tables, this.resolved, key);
  }

  hasTexts() {
    return tablePresent(this.tables[this.resolved]) || tablePresent(this.tables.en);
  }

  absorb() {
    const data = this.win.I18N_DATA;
    if (!data || typeof data !== 'object') return;
    for (const [code, table] of Object.entries(data)) {
      if (table && typeof table === 'object') this.tables[code] = table;
    }
  }

  async loaded(name, request) {
    if (await request) this.absorb();
    else this.tables[name] = {};
  }

  // One request's tables are fetched side by side and taken in order.
  // Requests run one after another: a later one waits for the running one
  // and then loads whatever is still missing for its own language.
  loadTables(code) {
    this.loading = this.loading.then(async () => {
      const names = namesToLoad(this.tables, code);
      const requests = names.map((name) => Promise.resolve().then(() => this.load(name)).catch(() => false));
      for (const [i, name] of names.entries()) await this.loaded(name, requests[i]);
    });
    return this.loading;
  }

  relabel() {
    if (!this.hasTexts()) return;
    for (const [attr, apply] of ATTRS) {
      for (const el of this.win.document.querySelectorAll('[' + attr + ']')) apply(el, this.t(el.getAttribute(attr)));
    }
  }

  sendMenuTexts() {
    if (!hasInvoke(this.win) || !this.hasTexts()) return;
    const args = { locale: this.resolved, raw: this.raw, strings: menuStrings(this.tables, this.resolved) };
    Promise.resolve()
      .then(() => invoke('set_locale', args))
      .catch(() => { /* the native menus keep their previous texts */ });
  }

  announce() {
    const detail = { locale: this.resolved, raw: this.raw };
    this.win.document.documentElement.setAttribute('lang', this.resolved);
    this.win.dispatchEvent(new this.win.CustomEvent(EVENT_NAME, { detail }));
  }

  settle() {
    this.resolved = resolveChoice(this.raw, this.detectLocale());
    this.relabel();
    this.sendMenuTexts();
  }

  // Under "auto" the operating system's language wins when it is one of ours.
  // `asked` is a get_system_locale request already on its way.
  async refine(asked = null) {
    if (this.raw !== 'auto' || !hasInvoke(this.win)) return;
    let answer;
    try { answer = await (asked || invoke('get_system_locale')); } catch { return; }
    const code = systemCode(answer);
    if (this.raw !== 'auto' || !code || code === this.resolved) return;
    this.resolved = code;
    await this.loadTables(code);
    this.relabel();
    this.sendMenuTexts();
    this.announce();
  }

  // Every change fires "locale-changed" twice: at once with the texts at
  // hand, and again once the new tables are in.
  setLocale(choice, opts = {}) {
    this.raw = String(choice ?? 'auto');
    storageSet(this.win, STORAGE_KEY, this.raw);
    // The boot sets the persister once the settings can be written.
    if (opts.persist !== false && typeof this.persistChoice === 'function') {
      try { this.persistChoice(this.raw); } catch { /* reported by the persister itself */ }
    }
    this.settle();
    this.announce();
    this.loadTables(this.resolved).then(() => {
      this.settle();
      this.refine();
      this.announce();
    });
  }

  start() {
    // The system's language is asked for while the first tables load.
    const asked = this.raw === 'auto' && hasInvoke(this.win) ? invoke('get_system_locale') : null;
    if (asked) asked.catch(() => {});
    return this.loadTables(this.resolved).then(async () => {
      this.settle();
      await this.refine(asked);
      this.announce();
    });
  }
}

export function installI18n(win, options = {}) {
  const tr = new Translator(win, options.loadScript || ((name) => loadScript(win, name)));
  const t = (key) => tr.t(key);
  setTranslator(t);
  setPageLanguage(() => tr.resolved);
  const api = {
    LANGUAGES,
    CODES,
    setLocale: (choice, opts) => tr.setLocale(choice, opts),
    getLocale: () => ({ raw: tr.raw, resolved: tr.resolved }),
    t,
    detectLocale: () => tr.detectLocale(),
    ready: tr.start(),
    relabel: () => tr.relabel(),
    // The application main stores each choice in the settings through this
    // hook, so a language picked in the native menu persists like one
    // picked in the page.
    setPersist: (fn) => { tr.persistChoice = fn; },
  };
  if (storageGet(win, DEBUG_KEY)) {
    console.debug('[i18n] Detected locale: ' + tr.detectLocale() + ', selected: ' + tr.raw + ' → ' + tr.resolved);
  }
  return api;
}
