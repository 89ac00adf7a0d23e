// The page's view of settings.json: reading the whole object, saving only the
// keys that change, and the rules that turn stored values into what the page
// uses. A save that fails is told to the user; the page never drops it
// silently, because the next start would otherwise undo the user's change.
import { hasService, showToast } from '../lib/page-state.js';
import { tr } from '../lib/tr.js';
import { invoke, listen } from './host.js';

// The back end's event when it has seen settings.json change under it (a
// hand edit, another window or process); its payload's "stamp" counts the
// changes it has seen.
export const SETTINGS_CHANGED_EVENT = 'settings-changed';

// The back end's word on whether the file can be read as settings, at once
// whenever that changes: {"problem": null} or {"problem": {"file", "reason"}}.
// A file that does not parse is never judged as empty: while it stands,
// every act that judges by the protected folders is refused.
export const SETTINGS_STATUS_EVENT = 'settings-status';
export const SETTINGS_STATUS_COMMAND = 'get_settings_status';
// The argument of a save that may replace a file that cannot be read
// (setting it aside): Preferences' Save, the user's own word.
export const REPLACE_UNREADABLE_ARG = 'replace_unreadable';

export const SAVE_FAILED = 'Failed to save settings';
export const DEFAULT_TIMEOUT_SECS = 120;
export const MAX_TIMEOUT_SECS = 3600;
export const DIAGRAM_THEMES = Object.freeze(['default', 'forest', 'desert', 'ice', 'fairy']);
export const DEFAULT_DIAGRAM_THEME = 'fairy';
export const MIN_SIZE_OPTIONS = Object.freeze(['0', '1048576', '104857600', '1073741824']);

export const isPlainObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

// Only a whole number within 0..3600 is a time-out; a text such as "300" is not.
export function scanTimeoutSeconds(value) {
  return Number.isInteger(value) && value >= 0 && value <= MAX_TIMEOUT_SECS ? value : DEFAULT_TIMEOUT_SECS;
}

export function isLightTheme(theme, prefersLight) {
  return theme === 'light' || (theme === 'auto' && !!prefersLight);
}

export function diagramThemeName(value) {
  return DIAGRAM_THEMES.includes(value) ? value : DEFAULT_DIAGRAM_THEME;
}

// The select shows the stored size only when it is one of its options.
export function minSizeSelectValue(stored) {
  return MIN_SIZE_OPTIONS.includes(String(stored)) ? String(stored) : '0';
}

export function errorText(err) {
  if (err && typeof err === 'object' && typeof err.message === 'string') return err.message;
  return String(err ?? 'Unknown error');
}

// Reads that overlap share one request: the boot asks for several keys at
// once, and each read is a trip through the web view. A save makes the reads
// after it ask again. Each caller gets its own copy.
let inflight = null;

// The settings as the page last read them, with what it has saved through
// saveSettings since: for a caller on a road where a trip through the web
// view costs a frame (a scan's start takes its time-out from here). Null
// until a read has answered, and from the start of a save until its answer:
// the back end may hold either value meanwhile. Keys that other modules save
// with a call of their own are not followed; read here only keys saved here.
let held = null;
// Saves started and changes heard of; a read answers into `held` only when
// none came after it was sent, so an answer that overtook a save (or a
// change) never brings an old value back.
let epoch = 0;

export function heldSettings() {
  return held ? JSON.parse(JSON.stringify(held)) : null;
}

export async function loadSettings() {
  if (!inflight) {
    const sentAt = epoch;
    const request = invoke('load_settings').then((s) => {
      const read = isPlainObject(s) ? s : {};
      if (epoch === sentAt) held = read;
      return read;
    });
    inflight = request;
    const done = () => { if (inflight === request) inflight = null; };
    request.then(done, done);
  }
  // Settings are JSON: a copy through JSON is exact.
  return JSON.parse(JSON.stringify(await inflight));
}

function reportSaveFailure(win, message) {
  // Optional by design: this module is DOM-free and also serves callers
  // (and units) without a window or toasts.
  if (!win || !hasService(win, 'showToast')) return;
  // The back end's own failure (the file locked by another process, a disk
  // that refuses the write) is said in the page's language.
  if (message === SAVE_FAILED) {
    showToast(win, tr('toast.settings_save_failed'), 'error');
    return;
  }
  showToast(win, tr('toast.failed', { err: message }), 'error');
}

// What shows a stored value outside the settings dialog (the theme, the
// toolbar's toggles, the favourites), per page window: each is handed the
// settings as stored whenever they may differ from what it shows.
const watchers = new WeakMap();

export function onStoredChange(win, show) {
  if (!win) return () => {};
  if (!watchers.has(win)) watchers.set(win, new Set());
  watchers.get(win).add(show);
  return () => watchers.get(win).delete(show);
}

// Reads the settings again and hands them to every watcher of `win`: after
// a save that failed (nothing of it may stay on screen) and whenever the
// back end has seen the file change. Resolves with the settings, or null
// when they could not be read (each view then keeps what it shows).
export async function showStored(win) {
  inflight = null;
  epoch += 1;
  held = null;
  let stored;
  try {
    stored = await loadSettings();
  } catch (err) {
    console.warn('[Vantorel] settings read failed:', err);
    return null;
  }
  for (const show of [...(watchers.get(win) || [])]) {
    try {
      show(JSON.parse(JSON.stringify(stored)));
    } catch (err) {
      console.error('[Vantorel] showing the stored settings failed:', err);
    }
  }
  return stored;
}

// The page follows the file: the back end's word that it changed makes the
// page read it again before it uses what it keeps of it.
export function followStoredChanges(win) {
  try {
    Promise.resolve(listen(SETTINGS_CHANGED_EVENT, () => { showStored(win); }, win)).catch(() => {});
  } catch (err) {
    console.error('[Vantorel] settings-changed subscription failed:', err);
  }
}

// Saves the given top-level keys (`args`: further arguments of the save,
// as mergeSaveArgs gives them); resolves true on success. A rejected call
// or a reply with "success" false is logged and shown as an error toast in
// `win`, the page's window, whose views then show what is stored again.
export async function saveSettings(patch, win, args = {}) {
  inflight = null;
  const mine = ++epoch;
  const before = held;
  held = null;
  // What the back end stores once this save is in: each key replaced whole
  // (a member merged with its base is known only by the next read).
  const after = () => {
    if (epoch === mine && before && !args.base) held = { ...before, ...JSON.parse(JSON.stringify(patch)) };
  };
  let reply;
  try {
    reply = await invoke('save_settings', { ...args, settings: patch });
  } catch (err) {
    console.error('[Vantorel] save_settings failed:', err);
    reportSaveFailure(win, errorText(err) || SAVE_FAILED);
    if (win) await showStored(win);
    return false;
  }
  if (isPlainObject(reply) && reply.success === false) {
    console.error('[Vantorel] save_settings failed:', reply.error);
    reportSaveFailure(win, typeof reply.error === 'string' && reply.error ? reply.error : SAVE_FAILED);
    if (win) await showStored(win);
    return false;
  }
  after();
  return true;
}

// The arguments of a save whose list members, and objects of records by key
// (the scan snapshots by path), were made from `stored`, the settings as
// read just before: each such member goes with the value it was made from
// ("base"), so the back end merges it into the value as stored at the
// moment of the write, and entries another window, process or hand edit
// added meanwhile stay (and those removed meanwhile stay removed).
export function mergeSaveArgs(patch, stored) {
  const base = {};
  for (const [key, value] of Object.entries(patch)) {
    const was = isPlainObject(stored) ? stored[key] : undefined;
    if ((Array.isArray(value) && Array.isArray(was)) || (isPlainObject(value) && isPlainObject(was))) base[key] = was;
  }
  return Object.keys(base).length ? { settings: patch, base } : { settings: patch };
}

// Loads the stored object under `key`, lets `change` edit a copy and saves
// the whole object back: nested settings are replaced, never merged.
export async function updateObjectSetting(key, change, win) {
  let current = {};
  try {
    const all = await loadSettings();
    if (isPlainObject(all[key])) current = { ...all[key] };
  } catch (err) {
    console.error('[Vantorel] load_settings failed:', err);
  }
  change(current);
  return saveSettings({ [key]: current }, win);
}

export function makeSettingsApi(win) {
  const getSetting = async (key, fallback) => {
    try {
      const all = await loadSettings();
      return Object.prototype.hasOwnProperty.call(all, key) && all[key] !== undefined ? all[key] : fallback;
    } catch (err) {
      console.error('[Vantorel] load_settings failed:', err);
      return fallback;
    }
  };
  const setSetting = (key, value) => saveSettings({ [key]: value }, win);
  return { getSetting, setSetting, heldSettings };
}

// What is wrong with the settings file, as the back end said last: null, or
// {file, reason}.
let problem = null;
const problemWatchers = new Set();

export function settingsProblem() {
  return problem ? { ...problem } : null;
}

export function problemOf(status) {
  const p = isPlainObject(status) ? status.problem : null;
  if (!isPlainObject(p) || typeof p.file !== 'string' || typeof p.reason !== 'string') return null;
  return { file: p.file, reason: p.reason };
}

function takeProblem(next) {
  const same = JSON.stringify(next) === JSON.stringify(problem);
  problem = next;
  if (same) return;
  for (const show of [...problemWatchers]) {
    try {
      show(settingsProblem());
    } catch (err) {
      console.error('[Vantorel] showing the settings problem failed:', err);
    }
  }
}

// `show` is handed the problem (or null) now and whenever it changes.
export function onSettingsProblem(show) {
  problemWatchers.add(show);
  show(settingsProblem());
  return () => problemWatchers.delete(show);
}

// Follows the back end's word on the file: asked once at start, then told by
// the event. An event that comes before the answer wins over it.
export function followSettingsStatus(win) {
  let told = false;
  try {
    Promise.resolve(listen(SETTINGS_STATUS_EVENT, (event) => {
      const payload = event && typeof event === 'object' && 'payload' in event ? event.payload : event;
      told = true;
      takeProblem(problemOf(payload));
    }, win)).catch(() => {});
  } catch (err) {
    console.error('[Vantorel] settings-status subscription failed:', err);
  }
  return Promise.resolve()
    .then(() => invoke(SETTINGS_STATUS_COMMAND, {}, win))
    .then((reply) => {
      if (told || !isPlainObject(reply)) return;
      // The bridge hands over the envelope's data; a raw envelope is read alike.
      if (Object.hasOwn(reply, 'success')) {
        if (reply.success === true) takeProblem(problemOf(reply.data));
        return;
      }
      takeProblem(problemOf(reply));
    })
    .catch((err) => console.warn('[Vantorel] settings status not known:', err));
}
