// Every global the page publishes is set here and nowhere else. The page's
// own modules import what they use; these names are for what comes from
// outside the bundle (the tools that hook into window.app, the galaxy view,
// the end-to-end tests and benchmarks).
import { IconCache } from '../tree/icon-cache.js';
import { ChunkLoader } from '../tree/chunk-loader.js';
import { VirtualScroll } from '../ui/virtual-scroll.js';
import { TreeView } from '../tree/tree-view.js';
import { DiagramRenderer } from '../diagram/diagram.js';
import { wireDiagramModes, wireDiagramZoom } from '../diagram/menu.js';
import { StatsPanel } from '../panels/stats-panel.js';
import { TopFilesPanel } from '../panels/top-files.js';
import { launchPath, settleLaunchCard } from './launch-scan.js';
import { initScan } from '../scan/scan-flow.js';
import { publishExport } from '../tools/export/export.js';
import { publishStartPage } from './start-page.js';
import { publishAbout } from './about.js';
import { DupScanner, openDuplicates } from '../tools/dups/dup-scanner.js';
import { initTools, trapFocus } from './tools-menu.js';
import { openApfsPanel } from '../tools/trash/apfs-panel.js';
import { openMemoryPanel } from '../tools/processes/memory-panel.js';
import { openBrowserCleaner } from '../tools/browser/browser-panel.js';
import { makeGalaxyHost } from '../tools/galaxy/galaxy-host.js';

// The view classes and set-ups, under their names on window and window.app.
export function publishModules(win = window) {
  win.IconCache = IconCache;
  win.ChunkLoader = ChunkLoader;
  win.VirtualScroll = VirtualScroll;
  win.TreeView = TreeView;
  win.DiagramRenderer = DiagramRenderer;
  const app = (win.app = win.app || {});
  app.wireDiagramModes = wireDiagramModes;
  app.wireDiagramZoom = wireDiagramZoom;
  win.StatsPanel = StatsPanel;
  win.TopFilesPanel = TopFilesPanel;
  app.initScan = initScan;
  win.initScan = initScan;
  publishExport(win);
  publishStartPage(win);
  publishAbout(win);
  win.DupScanner = DupScanner;
  app.openDuplicates = () => openDuplicates(win);
  app.initTools = (opts) => initTools(win, opts);
  app.trapFocus = (element) => trapFocus(element, win);
  win.openApfsPanel = () => openApfsPanel(win);
  app.openMemoryPanel = () => openMemoryPanel(win);
  app.openBrowserCleaner = () => openBrowserCleaner(win);
  const galaxy = makeGalaxyHost(win);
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

// window.__scanPathArg(path): the shell hands over a path given on the
// command line (or by a second start); it goes into the scan box and scans,
// as soon as the scan flow is wired when it comes earlier.
export function publishScanPathArg(win) {
  let pending = null;
  let launch = launchPath(win);
  const scan = () => {
    win.document.getElementById('btn-scan')?.click();
    if (launch !== null) { launch = null; settleLaunchCard(win); }
  };
  win.addEventListener('scan-ready', () => {
    if (pending === null) return;
    pending = null;
    scan();
  });
  win.__scanPathArg = (path) => {
    const box = win.document.getElementById('scan-path');
    if (!path || !box) return;
    box.value = String(path);
    if (win.app && win.app.scanReady) scan();
    else pending = String(path);
  };
  // A folder from the command line (launch-scan.js) waits for the Scan button like any hand-over.
  if (launch !== null) win.__scanPathArg(launch);
}
