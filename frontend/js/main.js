// Entry of core.bundle.js and the page's one composition root, and with
// publish.js the only module that reads globals: it hands the host module
// the window and the clipboard module the web view's clipboard, connects the
// bridge, builds the services (translator, toasts, dialogs, error boundary),
// has publish.js show them on window, and hands the views, the set-up steps
// and what comes from outside (the translation core, the reply contract, the
// shell's recovery note) to the application main, which boots the page once
// the document is parsed. Every step is called directly: a module that is
// renamed or gone fails the bundle and the tests instead of dropping out.
import { setupBridge } from './host/bridge.js';
import { launchMark, launchMarkDrawn, useLaunchMarks } from './host/launch-marks.js';
import { useWindow } from './host/host.js';
import { useClipboard } from './lib/clipboard.js';
import { showLaunchScan } from './app/launch-scan.js';
import { installI18n } from './i18n/i18n.js';
import { installToasts } from './ui/toast.js';
import { installDialogs } from './ui/dialogs.js';
import { setServices, pageState } from './lib/page-state.js';
import { installSplitters } from './ui/splitters.js';
import { initTheme } from './ui/theme.js';
import { installErrorBoundary } from './ui/error-boundary.js';
import { ChunkLoader } from './tree/chunk-loader.js';
import { TreeView } from './tree/tree-view.js';
import { TopFilesPanel } from './panels/top-files.js';
import { StatsPanel } from './panels/stats-panel.js';
import { DiagramRenderer } from './diagram/diagram.js';
import { wireDiagramModes, wireDiagramZoom } from './diagram/menu.js';
import { initScan } from './scan/scan-flow.js';
import {
  publishBridge, publishServices, publishPageState, publishModules, publishApp, publishGlobals,
} from './app/publish.js';
import { initSettings } from './ui/settings-dialog.js';
import { installDriveTools, initDrives, initFavorites } from './tools/drives/index.js';
import { installAppMain } from './app/app.js';
import { makeStartPage } from './app/start-page.js';
import { initAbout } from './app/about.js';
import { initExport } from './tools/export/export.js';
import { initTools } from './app/tools-menu.js';
import { DupScanner } from './tools/dups/dup-scanner.js';
import { installDownloadsCleanup } from './tools/downloads/cleanup.js';
import { installDownloadsSuggestion } from './tools/downloads/suggest.js';
import { installAppManager } from './tools/apps/app-manager.js';

// The views and steps the application main creates and calls.
const PARTS = {
  ChunkLoader, TreeView, TopFilesPanel, StatsPanel, DiagramRenderer, wireDiagramModes, wireDiagramZoom, DupScanner,
  initTheme, initFavorites, initDrives, makeStartPage, initAbout, initScan, initExport, initSettings, initTools,
};

// The bridge first: it must be ready before anything calls the back end.
useWindow(window);
const bridge = publishBridge(window, setupBridge);
// The launch benchmark's marks, when the shell asks for them.
useLaunchMarks(window.__VANTOREL_MARKS__);
launchMark(window, 'page-script');
launchMarkDrawn(window, 'page-paint');
useClipboard(window.navigator.clipboard);
// A folder from the command line goes into the scan box before anything else is set up.
showLaunchScan(window, window.__VANTOREL_LAUNCH__);
publishPageState(window);
publishModules(window);
const i18n = installI18n(window);
const showToast = installToasts(window);
const dialogs = installDialogs(window);
setServices(window, { showToast, ...dialogs });
publishServices(window, { i18n, showToast, dialogs });
publishServices(window, { errorBoundary: installErrorBoundary(window) });
installSplitters(window);
// The files the clean-up moved to the Trash leave the tree (and, through its
// node store, every view); the tree is made by the boot, later.
publishApp(window, installDownloadsCleanup(window, {
  removePaths: (paths) => pageState(window).views.treeView.removePaths(paths),
}));
publishApp(window, installDownloadsSuggestion(window));
const drives = installDriveTools(window);
publishApp(window, drives.app);
publishGlobals(window, drives.globals);
publishApp(window, installAppManager(window));
installAppMain(window, PARTS, {
  i18n, contract: bridge.contract, recovered: window.__VANTOREL_RECOVERED__,
});
