// The page's modules take their translator from lib/tr.js, where the
// translation core hands it in when the boot makes it, and their toasts and
// dialogs from their window's record in lib/page-state.js, where the boot
// hands them in. Units that fake them the way the page publishes them
// (window.t, window.showToast, ...) hand them in the same way with these.
import { setTranslator } from '../../frontend/js/lib/tr.js';
import { setServices } from '../../frontend/js/lib/page-state.js';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { CODES } from '../../frontend/js/i18n/i18n-core.js';

export function translateThroughWindow() {
  setTranslator((key) => {
    const w = globalThis.window;
    const look = w && (w.__ || w.t);
    return look ? look(key) : key;
  });
}

// Each service calls the current window's, when the test has put one there:
// handed to the current window and to each window the test supports make
// after (windowMade).
let throughWindow = false;
const through = (name) => (...args) => {
  const fn = globalThis.window && globalThis.window[name];
  return fn ? fn(...args) : undefined;
};
const SERVICES = ['showToast', 'confirmDialog', 'yesNoDialog', 'alertDialog', 'promptDialog'];

export function servicesThroughWindow() {
  throughWindow = true;
  if (globalThis.window) windowMade(globalThis.window);
}

// Called by the test supports for each window they make.
export function windowMade(win) {
  if (throughWindow) setServices(win, Object.fromEntries(SERVICES.map((n) => [n, through(n)])));
}

// A language's table as the page loads it from frontend/i18n/ (every text
// of that language, under its key).
export function pageTable(code) {
  const win = {};
  win.window = win;
  vm.runInNewContext(readFileSync(new URL(`../../frontend/i18n/${code}.js`, import.meta.url), 'utf8'), win);
  return win.I18N_DATA[code];
}

// Every language's table, under its code.
export function pageTables() {
  return Object.fromEntries(CODES.map((code) => [code, pageTable(code)]));
}

// The page's translator over the real table of `code` (English where it has
// no text, else the key), as the translation core hands it in.
export function translateWith(code = 'en') {
  const own = pageTable(code);
  const en = code === 'en' ? own : pageTable('en');
  setTranslator((key) => (key in own ? own[key] : key in en ? en[key] : key));
}

// A translator for a test's window (window.t) that gives the English texts
// of `keys` and every other key as itself, for units that check a few texts
// as the user reads them among keys.
export function englishFor(...keys) {
  const en = pageTable('en');
  return (key) => (keys.includes(key) && Object.hasOwn(en, key) ? en[key] : key);
}
