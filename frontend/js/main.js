// Entry of core.bundle.js. Imports run in this order: the bridge first (it
// must be ready before anything calls the back end), then the translation
// core, the chrome, the views, the globals the page publishes, and the
// application main last, which boots the page once the document is parsed.
import './host/bridge.js';
import { showLaunchScan } from './app/launch-scan.js';
import { installI18n } from './i18n/i18n.js';
import { installToasts } from './ui/toast.js';
import { installDialogs } from './ui/dialogs.js';
import { installSplitters } from './ui/splitters.js';
import { installTheme } from './ui/theme.js';
import { installErrorBoundary } from './ui/error-boundary.js';
import { ChunkLoader } from './tree/chunk-loader.js';
import { TreeView } from './tree/tree-view.js';
import { TopFilesPanel } from './panels/top-files.js';
import { StatsPanel } from './panels/stats-panel.js';
import { DiagramRenderer } from './diagram/diagram.js';
import { wireDiagramModes, wireDiagramZoom } from './diagram/menu.js';
import { initScan } from './scan/scan-flow.js';
import { publishModules } from './app/publish.js';
import { installSettings } from './ui/settings-dialog.js';
import { installDriveTools } from './tools/drives/index.js';
import { installAppMain } from './app/app.js';
import { installDownloadsCleanup } from './tools/downloads/cleanup.js';
import { installDownloadsSuggestion } from './tools/downloads/suggest.js';
import { installAppManager } from './tools/apps/app-manager.js';

// The views the application main creates and wires.
const PARTS = {
  ChunkLoader, TreeView, TopFilesPanel, StatsPanel, DiagramRenderer, wireDiagramModes, wireDiagramZoom, initScan,
};

// A folder from the command line shows as being scanned before anything else is set up.
showLaunchScan(window);
publishModules(window);
installI18n(window);
installToasts(window);
installDialogs(window);
installErrorBoundary(window);
installTheme(window);
installSettings(window);
installSplitters(window);
installDownloadsCleanup(window);
installDownloadsSuggestion(window);
installDriveTools(window);
installAppManager(window);
installAppMain(window, PARTS);
