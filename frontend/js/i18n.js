// The translation core: keeps the user's language choice, loads the table
// scripts from i18n/ on demand, re-labels the document, tells the back end
// the native menu texts and fires "locale-changed" after every change.
import { invoke, hasInvoke } from './host.js';
import {
  LANGUAGES, CODES, detectFrom, resolveChoice, systemCode, tablePresent, lookup, menuStrings, namesToLoad,
} from './i18n-core.js';

export const STORAGE_KEY = 'vantorel-lang';
export const DEBUG_KEY = 'vantorel-debug';
export const EVENT_NAME = 'locale-changed';

const ATTRS = [
  ['data-i18n', (el, text) => { el.textContent = text; }],
  ['data-i18n-placeholder', (el, text) => { el.placeholder = text; }],
  ['data-i18n-title', (el, text) => { el.title = text; }],
  ['data-i18n-aria-label', (el, text) => { el.setAttribute('aria-label', text); }],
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
function loadScript(win, name) {
  return new Promise((resolve) => {
    const s = win.document.createElement('script');
    s.src = 'i18n/' + name + '.js';
    s.onload = () => resolve(true);
    s.onerror = () => resolve(false);
    win.document.head.appendChild(s);
  });
}

export function installI18n(win = window, options = {}) {
  const load = options.loadScript || ((name) => loadScript(win, name));
  const tables = {};
  const stored = storageGet(win, STORAGE_KEY);
  let raw = stored || 'auto';
  const detectLocale = () => {
    const nav = win.navigator || {};
    const list = nav.languages && nav.languages.length ? nav.languages : [nav.language || 'en'];
    return detectFrom(list);
  };
  let resolved = resolveChoice(raw, detectLocale());
  let loading = Promise.resolve();
  let persistChoice = null;

  const t = (key) => lookup(tables, resolved, key);

  const absorb = () => {
    const data = win.I18N_DATA;
    if (!data || typeof data !== 'object') return;
    for (const [code, table] of Object.entries(data)) {
      if (table && typeof table === 'object') tables[code] = table;
    }
  };

  const loadOne = async (name) => {
    let ok = false;
    try { ok = await load(name); } catch { ok = false; }
    if (ok) absorb();
    else tables[name] = {};
  };

  // Loads run one after another: a later request waits for the running one
  // and then loads whatever is still missing for its own language.
  const loadTables = (code) => {
    loading = loading.then(async () => {
      const extraMerged = !!(win.I18N_DATA && win.I18N_DATA.__uiExtra);
      for (const name of namesToLoad(tables, code, extraMerged)) await loadOne(name);
    });
    return loading;
  };

  const relabel = () => {
    if (!tablePresent(tables[resolved]) && !tablePresent(tables.en)) return;
    for (const [attr, apply] of ATTRS) {
      for (const el of win.document.querySelectorAll('[' + attr + ']')) apply(el, t(el.getAttribute(attr)));
    }
  };

  const sendMenuTexts = () => {
    if (!hasInvoke(win)) return;
    if (!tablePresent(tables[resolved]) && !tablePresent(tables.en)) return;
    const strings = menuStrings(tables, resolved);
    Promise.resolve()
      .then(() => invoke('set_locale', { locale: resolved, raw, strings }))
      .catch(() => { /* the native menus keep their previous texts */ });
  };

  const announce = () => {
    win.document.documentElement.setAttribute('lang', resolved);
    win.dispatchEvent(new win.CustomEvent(EVENT_NAME, { detail: { locale: resolved, raw } }));
  };

  // Under "auto" the operating system's language wins when it is one of ours.
  const refine = async () => {
    if (raw !== 'auto' || !hasInvoke(win)) return;
    let answer;
    try { answer = await invoke('get_system_locale'); } catch { return; }
    const code = systemCode(answer);
    if (raw !== 'auto' || !code || code === resolved) return;
    resolved = code;
    await loadTables(code);
    relabel();
    sendMenuTexts();
    announce();
  };

  const settle = () => {
    resolved = resolveChoice(raw, detectLocale());
    relabel();
    sendMenuTexts();
  };

  const setLocale = (choice, opts = {}) => {
    raw = String(choice ?? 'auto');
    storageSet(win, STORAGE_KEY, raw);
    if (opts.persist !== false && typeof persistChoice === 'function') {
      try { persistChoice(raw); } catch { /* reported by the persister itself */ }
    }
    settle();
    announce();
    loadTables(resolved).then(() => {
      settle();
      refine();
      announce();
    });
  };

  const ready = loadTables(resolved).then(async () => {
    settle();
    await refine();
    announce();
  });

  if (storageGet(win, DEBUG_KEY)) {
    console.debug('[i18n] Detected locale: ' + detectLocale() + ', selected: ' + raw + ' → ' + resolved);
  }

  const api = {
    LANGUAGES,
    CODES,
    setLocale,
    getLocale: () => ({ raw, resolved }),
    t,
    detectLocale,
    ready,
    relabel,
    // The application main stores each choice in the settings through this
    // hook, so a language picked in the native menu persists like one
    // picked in the page.
    setPersist: (fn) => { persistChoice = fn; },
  };
  win.I18N = api;
  win.t = t;
  win.__ = t;
  return api;
}
