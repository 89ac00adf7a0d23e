// What the page's modules share, in one place.
//
// One record per window: the scan (whether one runs, the last one's
// statistics, result and id), the size filter in bytes, the last scan's
// figures for the start page, the paths queued to scan after the current
// one, the update check's id, whether the Scan button works, and the views
// the boot made (loader, treeView, topFiles, statsPanel, diagram). Every
// module is handed its window and reads and changes this record here;
// publish.js shows parts of it on window (window.app.state is this record)
// for the shell and the tests.
//
// And the page's services: its toasts and dialogs (showToast, confirmDialog,
// yesNoDialog, alertDialog, promptDialog), which the boot (main.js) hands
// into the record as soon as it has made them. A module calls them through
// the window it is handed; publish.js shows the same functions on window for
// the shell and the tests.
const states = new WeakMap();

export function pageState(win) {
  let s = states.get(win);
  if (!s) {
    s = {
      isScanning: false, currentStats: null, currentScanResult: null, currentScanId: 0,
      minSizeBytes: 0, lastStats: undefined, pendingScans: [], checkUpdateId: 0, scanReady: false, views: {},
      services: {},
    };
    states.set(win, s);
  }
  return s;
}

export function setServices(win, given) {
  Object.assign(pageState(win).services, given);
}

// Whether a service is there yet: only the error reporting that may run
// before the boot has made them (a boot that failed early) asks.
export function hasService(win, name) {
  return typeof pageState(win).services[name] === 'function';
}

const services = (win) => pageState(win).services;
export const showToast = (win, text, kind, action) => services(win).showToast(text, kind, action);
// options.irreversible: the question starts on Cancel (see ui/dialogs.js).
export const confirmDialog = (win, message, options) => services(win).confirmDialog(message, options);
export const yesNoDialog = (win, message, yes, no) => services(win).yesNoDialog(message, yes, no);
export const alertDialog = (win, message) => services(win).alertDialog(message);
export const promptDialog = (win, message, value) => services(win).promptDialog(message, value);
