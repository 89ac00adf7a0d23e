// What the page's modules share about one window, in one record: the scan
// (whether one runs, the last one's statistics, result and id), the size
// filter in bytes, the last scan's figures for the start page, the paths
// queued to scan after the current one, the update check's id, whether the
// Scan button works, and the views the boot made (loader, treeView,
// topFiles, statsPanel, diagram). Every module is handed its window and
// reads and changes this record here; publish.js shows parts of it on window
// (window.app.state is this record) for the shell and the tests.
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
