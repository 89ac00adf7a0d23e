// Every global the page publishes is set here and nowhere else (a page test
// holds every other module to it). The page's own modules import what they
// use or are handed it by the boot; these names are for what comes from
// outside the bundle: the shell's scripts, the native menus, the galaxy view,
// the end-to-end tests and benchmarks.
import { IconCache } from '../tree/icon-cache.js';
import { ChunkLoader } from '../tree/chunk-loader.js';
import { VirtualScroll } from '../ui/virtual-scroll.js';
import { TreeView } from '../tree/tree-view.js';
import { DiagramRenderer } from '../diagram/diagram.js';
import { wireDiagramModes, wireDiagramZoom } from '../diagram/menu.js';
import { StatsPanel } from '../panels/stats-panel.js';
import { TopFilesPanel } from '../panels/top-files.js';
import { LAUNCH_GLOBAL, launchPath, settleLaunchPage } from './launch-scan.js';
import { pageState } from '../lib/page-state.js';
import { putScanPath, scanBoxPath } from '../scan/scan-box.js';
import { initScan } from '../scan/scan-flow.js';
import { initExport } from '../tools/export/export.js';
import { initAbout, makeCheckUpdate } from './about.js';
import { initTheme } from '../ui/theme.js';
import { initSettings } from '../ui/settings-dialog.js';
import { initDrives } from '../tools/drives/drives.js';
import { initFavorites } from '../tools/drives/favorites.js';
import { sharedIconCache } from '../tree/icon-cache.js';
import { DupScanner, openDuplicates } from '../tools/dups/dup-scanner.js';
import { initTools, trapFocus } from './tools-menu.js';
import { openApfsPanel } from '../tools/trash/apfs-panel.js';
import { openMemoryPanel } from '../tools/processes/memory-panel.js';
import { openBrowserCleaner } from '../tools/browser/browser-panel.js';
import { makeGalaxyHost } from '../tools/galaxy/galaxy-host.js';

// The host bridge: the host object the shell injects (made here when there is
// none, so calls queue until one comes), window.__contract and the formatters.
export function publishBridge(win, setupBridge) {
  const host = win.__VANTOREL__ || (win.__VANTOREL__ = {});
  const bridge = setupBridge(win, host);
  win.__contract = bridge.contract;
  Object.assign(win, bridge.helpers);
  return bridge;
}

// The services the boot made: the translator (window.I18N, t and __, which
// the shell's native menus call), toasts, dialogs and the error boundary.
export function publishServices(win, { i18n, showToast, dialogs, errorBoundary } = {}) {
  if (i18n) {
    win.I18N = i18n;
    win.t = i18n.t;
    win.__ = i18n.t;
  }
  if (showToast) win.showToast = showToast;
  if (dialogs) {
    const { confirmDialog, yesNoDialog, alertDialog, promptDialog, trapFocus: trap } = dialogs;
    Object.assign(win, { confirmDialog, yesNoDialog, alertDialog, promptDialog, trapFocus: trap });
  }
  if (errorBoundary) win.__errorBoundary = { reset: errorBoundary.reset };
}

// The state the modules share (page-state.js), live on window:
// __minSizeBytes, __lastStats, __pendingScans and __checkUpdateId.
const STATE_GLOBALS = { __minSizeBytes: 'minSizeBytes', __lastStats: 'lastStats', __pendingScans: 'pendingScans', __checkUpdateId: 'checkUpdateId' };

export function publishPageState(win) {
  const state = pageState(win);
  for (const [name, key] of Object.entries(STATE_GLOBALS)) {
    Object.defineProperty(win, name, {
      get: () => state[key], set: (v) => { state[key] = v; }, configurable: true, enumerable: true,
    });
  }
}

// Members of window.app: the operations the tools, the shell and the tests call.
export function publishApp(win, members) {
  const app = (win.app = win.app || {});
  Object.assign(app, members);
  return app;
}

// window.app.scanReady: true once the Scan button works.
export function publishScanReady(win) {
  const app = (win.app = win.app || {});
  Object.defineProperty(app, 'scanReady', { get: () => pageState(win).scanReady, configurable: true, enumerable: true });
}

// Other globals the shell and the tests call: applySizeFilter, __checkUpdate,
// __jumpSearch, __smartAutoScan, __dupScanner, __ICON_CACHE__.
export function publishGlobals(win, globals) {
  Object.assign(win, globals);
}

// The view classes and set-ups, under their names on window and window.app.
export function publishModules(win = window) {
  win.IconCache = IconCache;
  win.__ICON_CACHE__ = sharedIconCache(win);
  win.ChunkLoader = ChunkLoader;
  win.VirtualScroll = VirtualScroll;
  win.TreeView = TreeView;
  win.DiagramRenderer = DiagramRenderer;
  const app = (win.app = win.app || {});
  app.wireDiagramModes = (diagram) => wireDiagramModes(diagram, app);
  app.wireDiagramZoom = wireDiagramZoom;
  win.StatsPanel = StatsPanel;
  win.TopFilesPanel = TopFilesPanel;
  app.initScan = (opts) => initScan(opts, win);
  win.initScan = app.initScan;
  // The set-ups under the names the shell and the tests know; the boot calls
  // them itself, and publishes what they give back.
  app.initTheme = (getSetting, setSetting) => initTheme(win, getSetting, setSetting, { i18n: win.I18N, diagram: () => win.__diagram });
  app.initDrives = (scanBox, scanButton) => initDrives(win, scanBox, scanButton, win.I18N.ready);
  app.initFavorites = (scanBox, star) => initFavorites(win, scanBox, star);
  app.initAbout = () => initAbout(win);
  app.initExport = (o = {}) => publishApp(win, initExport(win, o));
  app.initSettings = (o) => publishApp(win, initSettings(win, { i18n: win.I18N, scanBoxPath, ...o }));
  win.__checkUpdate = makeCheckUpdate(win);
  win.DupScanner = DupScanner;
  app.openDuplicates = () => openDuplicates(win);
  app.initTools = (opts) => initTools(win, { app, views: publishedViews(win), ...opts });
  app.trapFocus = (element) => trapFocus(element, win);
  win.openApfsPanel = () => openApfsPanel(win);
  app.openMemoryPanel = () => openMemoryPanel(win);
  app.openBrowserCleaner = () => openBrowserCleaner(win);
}

// The galaxy view's host, made with the views (it hears from the node store
// what leaves the tree, and deletes through the page's deletion):
// window.app.openGalaxyView and closeGalaxyView, and window.__galaxyView,
// the open view or null.
export function publishGalaxy(win, { removals, moveToTrash } = {}) {
  const app = (win.app = win.app || {});
  const galaxy = makeGalaxyHost(win, { removals, moveToTrash });
  app.openGalaxyView = galaxy.open;
  app.closeGalaxyView = galaxy.close;
  Object.defineProperty(win, '__galaxyView', { get: () => galaxy.view, configurable: true });
}

// The views the boot made: window.__loader, __treeView, __topFiles,
// __statsPanel and __diagram.
const VIEW_GLOBALS = { loader: '__loader', treeView: '__treeView', topFiles: '__topFiles', statsPanel: '__statsPanel', diagram: '__diagram' };

export function publishViews(win, views) {
  for (const [key, name] of Object.entries(VIEW_GLOBALS)) if (views[key]) win[name] = views[key];
}

// The views as they stand on window, for a set-up called from outside.
function publishedViews(win) {
  const views = {};
  for (const [key, name] of Object.entries(VIEW_GLOBALS)) Object.defineProperty(views, key, { get: () => win[name], enumerable: true });
  return views;
}

// window.__scanPathArg(path): the shell hands over a path given on the
// command line (or by a second start); it goes into the scan box and scans,
// as soon as the scan flow is wired when it comes earlier.
export function publishScanPathArg(win) {
  let pending = null;
  let launch = launchPath(win[LAUNCH_GLOBAL]);
  const scan = () => {
    win.document.getElementById('btn-scan')?.click();
    if (launch !== null) { launch = null; settleLaunchPage(win, win.app.state); }
  };
  win.addEventListener('scan-ready', () => {
    if (pending === null) return;
    pending = null;
    scan();
  });
  win.__scanPathArg = (path) => {
    const box = win.document.getElementById('scan-path');
    if (!path || !box) return;
    putScanPath(box, path);
    if (pageState(win).scanReady) scan();
    else pending = String(path);
  };
  // A folder from the command line (launch-scan.js) waits for the Scan button like any hand-over.
  if (launch !== null) win.__scanPathArg(launch);
}
