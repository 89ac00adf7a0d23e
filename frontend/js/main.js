// Entry of core.bundle.js. Imports run in this order: the bridge first (it
// must be ready before anything calls the back end), then the translation
// core, the chrome, the view modules, and the application main last, which
// boots the page once the document is parsed.
import './host/bridge.js';
import { installI18n } from './i18n/i18n.js';
import { installToasts } from './ui/toast.js';
import { installDialogs } from './ui/dialogs.js';
import { installSplitters } from './ui/splitters.js';
import { installTheme } from './ui/theme.js';
import { installErrorBoundary } from './ui/error-boundary.js';
// View modules: they publish their classes and set-ups on window (and
// window.app) when imported; the application main creates and wires them.
import './tree/icon-cache.js';
import './tree/chunk-loader.js';
import './ui/virtual-scroll.js';
import './tree/tree-view.js';
import './diagram/diagram.js';
import './diagram/menu.js';
import './panels/stats-panel.js';
import './panels/top-files.js';
import './scan/scan-flow.js';
import { installSettings } from './ui/settings-dialog.js';
import { installAppMain } from './app/app.js';

installI18n(window);
installToasts(window);
installDialogs(window);
installErrorBoundary(window);
installTheme(window);
installSettings(window);
installSplitters(window);
installAppMain(window);
