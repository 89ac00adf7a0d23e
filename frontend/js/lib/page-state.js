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
// And the page's toasts and dialogs, handed in by the boot (main.js) as soon
// as it has made them; modules import these and call them directly.
// publish.js shows the same functions on window for the shell and the tests.
const states = new WeakMap();

export function pageState(win) {
  let s = states.get(win);
  if (!s) {
    s = {
      isScanning: false, currentStats: null, currentScanResult: null, currentScanId: 0,
      minSizeBytes: 0, lastStats: undefined, pendingScans: [], checkUpdateId: 0, scanReady: false, views: {},
    };
    states.set(win, s);
  }
  return s;
}

const services = {};

export function setServices(given) {
  Object.assign(services, given);
}

// Whether a service is there yet: only the error reporting that may run
// before the boot has made them (a boot that failed early) asks.
export function hasService(name) {
  return typeof services[name] === 'function';
}

export const showToast = (text, kind, action) => services.showToast(text, kind, action);
export const confirmDialog = (message) => services.confirmDialog(message);
export const yesNoDialog = (message, yes, no) => services.yesNoDialog(message, yes, no);
export const alertDialog = (message) => services.alertDialog(message);
export const promptDialog = (message, value) => services.promptDialog(message, value);
