// Entry of core.bundle.js. Imports run in this order: the bridge first (it
// must be ready before anything calls the back end), then the translation
// core, the chrome, the view modules, and the application main last, which
// boots the page once the document is parsed.
import './bridge.js';
import { installI18n } from './i18n.js';
import { installToasts } from './toast.js';
import { installDialogs } from './dialogs.js';
import { installSplitters } from './splitters.js';
import { installTheme } from './theme.js';
import { installErrorBoundary } from './error-boundary.js';
// View modules: they publish their classes and set-ups on window (and
// window.app) when imported; the application main creates and wires them.
import './chunk-loader-icons.js';
import './chunk-loader.js';
import './virtual-scroll.js';
import './tree-view.js';
import './diagram.js';
import './diagram-menu.js';
import './stats-panel.js';
import './top-files.js';
import './scan-flow.js';
import { installSettings } from './settings-dialog.js';
import { installTools } from './app/tools-menu.js';
import { installAppMain } from './app-main.js';

installI18n(window);
installToasts(window);
installDialogs(window);
installErrorBoundary(window);
installTheme(window);
installSettings(window);
installTools(window);
installSplitters(window);
installAppMain(window);
