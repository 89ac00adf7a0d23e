// The preferences dialog, the first-run tip card, the basic shortcuts and the
// memory bar, installed once by the boot through window.app.initSettings.
import { showToast } from '../lib/page-state.js';
import { tr } from '../lib/tr.js';
import { invoke } from '../host/host.js';
import {
  loadSettings, saveSettings, scanTimeoutSeconds, isPlainObject, isLightTheme, errorText, MAX_TIMEOUT_SECS, onStoredChange,
  settingsProblem, REPLACE_UNREADABLE_ARG,
} from '../host/settings-store.js';
import { installBasicShortcuts } from './shortcuts.js';
import { installMemoryBar } from './memory-bar.js';
import { applyAccent, showStoredAccent, showTheme } from './theme.js';
import { holdWhileShown } from './dialogs.js';
import { activeDiagramMode, showDiagramMode } from './diagram-modes.js';

const DIAGRAM_CHOICES = ['pie', 'treemap', 'bar', 'galaxy'];
const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

// Folders offered as quick presets, below the user's home where they live.
export function presetPaths(home) {
  const base = typeof home === 'string' && home ? home.replace(/\/+$/, '') : '';
  const presets = [['settings.preset_quick', '/home']];
  if (base) presets.push(['settings.preset_downloads', base + '/Downloads'], ['settings.preset_desktop', base + '/Desktop']);
  return presets;
}


// Options cannot hold a span, so an option with a glyph ("🥧 Pie") keeps its
// key in data-key and is labelled here, at start and on every language change.
function labelGlyphOptions(win) {
  for (const o of win.document.querySelectorAll('option[data-key]')) {
    const glyph = o.dataset.glyph || '';
    o.textContent = glyph + tr(o.dataset.key);
  }
}

// The time-out field's text as seconds, or null when it may not be saved.
export function timeoutFromField(text) {
  if (String(text).trim() === '') return null;
  const n = Number(text);
  return Number.isInteger(n) && n >= 0 && n <= MAX_TIMEOUT_SECS ? n : null;
}

// The "report_schedule" to store; a stored last_run is carried over.
export function scheduleToStore(enabled, frequency, path, stored) {
  const out = { enabled: !!enabled, frequency: frequency === 'weekly' ? 'weekly' : 'daily', path: String(path).trim() };
  if (isPlainObject(stored) && stored.last_run !== undefined && stored.last_run !== null) out.last_run = stored.last_run;
  return out;
}

function failToast(win, err) {
  showToast(win, tr('toast.failed', { err: errorText(err) }), 'error');
}

function controls(doc) {
  const $ = (id) => doc.getElementById(id);
  return {
    overlay: $('settings-overlay'), path: $('settings-default-path'), timeout: $('settings-scan-timeout'),
    theme: $('settings-theme'), language: $('settings-language'), presets: $('settings-presets'),
    terminal: $('settings-terminal'), diagram: $('settings-diagram'), accent: $('settings-accent'),
    confirm: $('settings-confirm-delete'), tray: $('settings-disable-tray'), autostart: $('settings-autostart'),
    follow: $('settings-follow-symlinks'), schedEnabled: $('settings-sched-enabled'), schedFreq: $('settings-sched-freq'),
    schedPath: $('settings-sched-path'), schedLast: $('settings-sched-last'), close: $('settings-close'),
    save: $('settings-save'),
  };
}

function addLanguages(win, c, i18n) {
  for (const l of i18n.LANGUAGES) {
    const o = win.document.createElement('option');
    o.value = l.code;
    o.textContent = l.flag + ' ' + l.label;
    c.language.appendChild(o);
  }
}

async function addPresets(win, c) {
  let home = null;
  try {
    const a = await invoke('get_home_dir');
    home = typeof a === 'string' ? a : null;
  } catch { /* only the presets that need no home folder */ }
  for (const [key, path] of presetPaths(home)) {
    const b = win.document.createElement('button');
    b.type = 'button';
    b.className = 'settings-preset';
    b.dataset.path = path;
    b.setAttribute('data-i18n', key);
    b.textContent = tr(key);
    b.addEventListener('click', () => { c.path.value = path; });
    c.presets.appendChild(b);
  }
}

// Drawn again on every language change: the settings may arrive before the
// tables do, and the line holds a date that re-labelling cannot fill in.
function showLastReport(win, c, schedule) {
  if (!c.schedLast) return;
  const last = isPlainObject(schedule) ? schedule.last_run : undefined;
  const draw = () => {
    if (typeof last === 'number' && Number.isFinite(last)) {
      c.schedLast.textContent = tr('settings.sched_last', { date: new Date(last).toLocaleString() });
    } else {
      c.schedLast.textContent = tr('settings.sched_never');
    }
  };
  draw();
  if (c.lastReportListener) win.removeEventListener('locale-changed', c.lastReportListener);
  c.lastReportListener = draw;
  win.addEventListener('locale-changed', draw);
}

// What each choice shows when nothing (or nothing it can show) is stored:
// what the page uses without it.
const CHOICE_DEFAULTS = Object.freeze({ terminal: 'cmd', diagram: 'pie', accent: '#58a6ff', frequency: 'daily' });

const optionOf = (select, value) => [...select.options].some((o) => o.value === value);

// Every choice shows the stored value, or its default where the file has
// none: a choice left as last edited would be saved by the next Save as if
// the user had chosen it again.
function fillFromSettings(win, c, s) {
  const stored = isPlainObject(s) ? s : {};
  const terminal = stored.terminal_choice;
  c.terminal.value = typeof terminal === 'string' && optionOf(c.terminal, terminal) ? terminal : CHOICE_DEFAULTS.terminal;
  // The diagram in view: the user's last pick, with the diagram's buttons
  // or here; what is stored only before the diagram shows any.
  const inView = activeDiagramMode(win.document);
  if (optionOf(c.diagram, inView)) c.diagram.value = inView;
  else c.diagram.value = optionOf(c.diagram, stored.diagram_mode) ? stored.diagram_mode : CHOICE_DEFAULTS.diagram;
  const accent = stored.accent_color;
  c.accent.value = typeof accent === 'string' && HEX_COLOUR.test(accent) ? accent.toLowerCase() : CHOICE_DEFAULTS.accent;
  c.confirm.checked = typeof stored.confirm_delete === 'boolean' ? stored.confirm_delete : true;
  c.tray.checked = stored.disable_tray === true;
  if (typeof stored.follow_symlinks === 'boolean') c.follow.checked = stored.follow_symlinks;
  else c.follow.checked = !!win.document.getElementById('chk-follow-symlinks')?.checked;
  const sched = isPlainObject(stored.report_schedule) ? stored.report_schedule : {};
  c.schedEnabled.checked = sched.enabled === true;
  c.schedFreq.value = sched.frequency === 'weekly' ? 'weekly' : CHOICE_DEFAULTS.frequency;
  c.schedPath.value = typeof sched.path === 'string' ? sched.path : '';
  showLastReport(win, c, sched);
}

// The stored key each field of the dialog saves, and the controls that make
// it up: a Save carries only the keys whose controls the user changed since
// they were filled, so a value edited elsewhere meanwhile (by hand, in
// another window) is never written back over with what the dialog showed.
const FIELD_KEYS = Object.freeze({
  default_scan_path: ['path'], scan_timeout_secs: ['timeout'], theme: ['theme'], language: ['language'],
  autostart: ['autostart'], terminal_choice: ['terminal'], accent_color: ['accent'], confirm_delete: ['confirm'],
  disable_tray: ['tray'], follow_symlinks: ['follow'], diagram_mode: ['diagram'],
  report_schedule: ['schedEnabled', 'schedFreq', 'schedPath'],
});
const CHECKBOXES = new Set(['autostart', 'confirm', 'tray', 'follow', 'schedEnabled']);
const controlState = (c, name) => (CHECKBOXES.has(name) ? c[name].checked : c[name].value);
function setControl(c, name, state) {
  if (CHECKBOXES.has(name)) c[name].checked = state;
  else c[name].value = state;
}

// What every control shows now, by control name.
function controlStates(c) {
  const out = {};
  for (const names of Object.values(FIELD_KEYS)) for (const name of names) out[name] = controlState(c, name);
  return out;
}

// The controls the user changed since they were last filled.
function touchedControls(c) {
  const now = controlStates(c);
  return new Set(Object.keys(now).filter((name) => !c.filled || now[name] !== c.filled[name]));
}

// The stored keys a Save carries.
function touchedKeys(c) {
  const touched = touchedControls(c);
  return Object.keys(FIELD_KEYS).filter((key) => FIELD_KEYS[key].some((name) => touched.has(name)));
}

// Fills the dialog from `s`, the settings as stored, keeping what the user
// changed and has not saved yet; what it shows then counts as untouched.
function fillKeepingEdits(win, c, s) {
  const touched = c.filled ? touchedControls(c) : new Set();
  const edits = controlStates(c);
  fillFields(win, c, s);
  c.filled = controlStates(c);
  for (const name of touched) setControl(c, name, edits[name]);
}

// The shell's answer on starting with the system, unless the user has
// ticked the box meanwhile.
function showAutostart(c, on) {
  if (typeof on !== 'boolean') return;
  if (c.filled && c.autostart.checked !== c.filled.autostart) return;
  c.autostart.checked = on;
  if (c.filled) c.filled.autostart = on;
}

async function fillAtStart(win, c) {
  loadSettings().then((s) => fillKeepingEdits(win, c, s)).catch(() => {
    c.follow.checked = !!win.document.getElementById('chk-follow-symlinks')?.checked;
  });
  invoke('get_autostart').then((on) => showAutostart(c, on)).catch(() => {});
}

// The dialog shows what is stored, whichever way it was opened (the Tools
// menu, the native menu's Preferences or Settings, Ctrl+,): the fields are
// filled each time it becomes visible, and Save waits for that fill, so an
// untouched Save stores what was stored. A value never stored shows what the
// page uses without it.
export function dialogValues(s, scanBoxPath) {
  const stored = isPlainObject(s) ? s : {};
  return {
    timeout: String(scanTimeoutSeconds(stored.scan_timeout_secs)),
    path: typeof stored.default_scan_path === 'string' && stored.default_scan_path ? stored.default_scan_path : (scanBoxPath || ''),
    theme: ['auto', 'dark', 'light'].includes(stored.theme) ? stored.theme : 'dark',
    language: typeof stored.language === 'string' && stored.language ? stored.language : 'auto',
  };
}

function fillFields(win, c, s) {
  const v = dialogValues(s, c.scanBoxPath ? c.scanBoxPath(c.scanPath) : '');
  c.timeout.value = v.timeout;
  c.path.value = v.path;
  c.theme.value = v.theme;
  c.language.value = v.language;
  fillFromSettings(win, c, s);
}

function fillOnOpen(win, c) {
  c.filled = null;
  c.filling = loadSettings().then((s) => fillKeepingEdits(win, c, s))
    .catch((err) => console.warn('[Vantorel] settings read failed:', err));
  return c.filling;
}

function openFromTools(win, c) {
  c.overlay.style.display = 'flex';
}

// Fills the dialog each time something shows it.
function watchOpening(win, c, scanPath, scanBoxPath) {
  let shown = c.overlay.style.display === 'flex';
  const check = () => {
    const now = c.overlay.style.display === 'flex';
    if (now && !shown) fillOnOpen(win, c);
    shown = now;
  };
  // Optional by design: a document without MutationObserver skips the watch.
  if (typeof win.MutationObserver === 'function') {
    new win.MutationObserver(check).observe(c.overlay, { attributes: true, attributeFilter: ['style'] });
  }
  return check;
}

function collect(c) {
  return {
    default_scan_path: c.path.value,
    scan_timeout_secs: scanTimeoutSeconds(timeoutFromField(c.timeout.value)),
    theme: c.theme.value || 'auto',
    language: c.language.value || 'auto',
    autostart: c.autostart.checked,
    terminal_choice: c.terminal.value,
    accent_color: c.accent.value,
    confirm_delete: c.confirm.checked,
    disable_tray: c.tray.checked,
    follow_symlinks: c.follow.checked,
    diagram_mode: c.diagram.value,
  };
}

// The page shows `values`: the theme, the language, the accent and the
// choices mirrored outside the dialog. The diagram changes only when the
// user chose another here (`diagram`), and is shown without going through
// the diagram's buttons, which would store it again: the dialog's save did.
function applyNow(win, c, values, { diagram = false } = {}) {
  const doc = win.document;
  const box = doc.getElementById('chk-follow-symlinks');
  if (box) box.checked = values.follow_symlinks;
  if (diagram && DIAGRAM_CHOICES.includes(values.diagram_mode) && values.diagram_mode !== activeDiagramMode(doc)) {
    showDiagramMode(win, values.diagram_mode);
  }
  const prefersLight = !!(win.matchMedia && win.matchMedia('(prefers-color-scheme: light)').matches);
  if (values.theme === 'light' || values.theme === 'dark' || values.theme === 'auto') {
    showTheme(win, isLightTheme(values.theme, prefersLight));
  }
  if (values.language !== 'auto') c.i18n.setLocale(values.language, { persist: false });
}

// After a save that failed: the window and the dialog both show what is
// stored again (the accent's preview and every choice of the dialog), so
// they never disagree with each other or with the file. The dialog stays
// open for another try.
async function refillStored(win, c) {
  let s;
  try { s = await loadSettings(); } catch (err) { console.warn('[Vantorel] settings read failed:', err); return; }
  c.filled = null;
  fillKeepingEdits(win, c, s);
  showStoredAccent(win.document, typeof s.accent_color === 'string' && HEX_COLOUR.test(s.accent_color) ? s.accent_color : '');
  invoke('get_autostart').then((on) => showAutostart(c, on)).catch(() => {});
  applyNow(win, c, collect(c));
}

async function save(win, c) {
  if (c.filling) await c.filling;
  if (timeoutFromField(c.timeout.value) === null || !c.timeout.checkValidity()) {
    c.timeout.reportValidity();
    return false;
  }
  const values = collect(c);
  const keys = touchedKeys(c);
  if (keys.includes('report_schedule')) {
    let stored;
    try { stored = (await loadSettings()).report_schedule; } catch { stored = undefined; }
    values.report_schedule = scheduleToStore(c.schedEnabled.checked, c.schedFreq.value, c.schedPath.value, stored);
  }
  // Only what the user changed here: the back end merges it into the file
  // as it is at the moment of the write.
  const patch = Object.fromEntries(keys.map((key) => [key, values[key]]));
  // A file that cannot be read is replaced by a Save here, changed or not:
  // the user's word, which the window's message offers. It is kept aside;
  // the new file holds what was last read of it (or the defaults) with this
  // save's changes.
  const replace = !!settingsProblem();
  const saved = (keys.length === 0 && !replace) ||
    await saveSettings(patch, win, replace ? { [REPLACE_UNREADABLE_ARG]: true } : {});
  // A failed save has been reported; nothing of it is shown as done.
  if (!saved) {
    await refillStored(win, c);
    return false;
  }
  if (keys.includes('autostart')) invoke('set_autostart', { enabled: values.autostart }).catch((e) => failToast(win, e));
  if (keys.includes('disable_tray')) invoke('set_tray_enabled', { enabled: !values.disable_tray }).catch((e) => failToast(win, e));
  applyNow(win, c, values, { diagram: keys.includes('diagram_mode') });
  c.filled = controlStates(c);
  c.overlay.style.display = 'none';
  return true;
}

// The tip never covers a running scan's progress card or the result that
// replaces it: while the card is up it waits, and shows a frame after the
// card has gone (the result is drawn by then).
function showTipAfterScan(win, show) {
  const card = win.document.getElementById('progress-overlay');
  const busy = () => !!card && card.classList.contains('active');
  if (!busy() || typeof win.MutationObserver !== 'function') { show(); return; }
  const watch = new win.MutationObserver(() => {
    if (busy()) return;
    watch.disconnect();
    win.requestAnimationFrame(() => win.requestAnimationFrame(show));
  });
  watch.observe(card, { attributes: true, attributeFilter: ['class'] });
}

function installTip(win, i18n) {
  const doc = win.document;
  const tip = doc.getElementById('tip-overlay');
  const close = doc.getElementById('tip-close');
  if (!tip || !close) return;
  close.addEventListener('click', () => {
    tip.style.display = 'none';
    if (doc.getElementById('tip-dont-show')?.checked) saveSettings({ tips_dismissed: true }, win);
  });
  holdWhileShown(tip, { win, onEscape: () => close.click(), defaultButton: close });
  const ready = Promise.resolve(i18n.ready);
  const show = () => showTipAfterScan(win, () => { tip.style.display = 'flex'; });
  ready.catch(() => {}).then(() => loadSettings()).then(
    (s) => { if (!s.tips_dismissed) show(); },
    (err) => { console.debug('[Vantorel] tip settings:', err); show(); },
  );
}

// The settings dialog, the tip, the basic shortcuts and the memory bar;
// gives back window.app.openSettings where the page has the dialog.
const wired = new WeakSet();

// `i18n`: the translation core, handed in by the boot; `scanBoxPath`: the
// reader of the folder the scan box names (scan/scan-box.js), for the
// default scan path shown when none is stored.
export function initSettings(win, { scanPath, scanBoxPath, btnScan, btnBrowse, i18n } = {}) {
  const members = {};
  if (wired.has(win)) return members;
  wired.add(win);
  const c = controls(win.document);
  c.i18n = i18n;
  c.scanPath = scanPath;
  c.scanBoxPath = scanBoxPath;
  if (c.overlay) {
    addLanguages(win, c, i18n);
    addPresets(win, c);
    labelGlyphOptions(win);
    win.addEventListener('locale-changed', () => labelGlyphOptions(win));
    fillAtStart(win, c);
    c.accent.addEventListener('input', () => applyAccent(win.document, c.accent.value));
    c.save.addEventListener('click', () => { save(win, c); });
    const hide = () => { c.overlay.style.display = 'none'; };
    c.close.addEventListener('click', hide);
    c.overlay.addEventListener('click', (e) => { if (e.target === c.overlay) hide(); });
    const check = watchOpening(win, c, scanPath, scanBoxPath);
    // Open, the dialog follows the file (a hand edit, another window): every
    // field the user has not changed shows what is stored now.
    onStoredChange(win, (stored) => {
      if (c.overlay.style.display === 'flex') fillKeepingEdits(win, c, stored);
    });
    members.openSettings = () => { openFromTools(win, c); check(); };
  }
  installTip(win, i18n);
  installBasicShortcuts(win, { scanPath, btnScan, btnBrowse });
  installMemoryBar(win);
  return members;
}
