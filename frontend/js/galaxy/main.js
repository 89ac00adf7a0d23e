// The galaxy view's bundle (galaxyview/bundle.js), which the galaxy host
// loads the first time the galaxy mode is chosen. Its only window surface:
// the namespace window.GalaxyView, where the host finds the view class, and
// the configuration window.GalaxyViewConfig. Everything else the view uses
// of the page (texts, language, the back end, toasts, dialogs, deletion)
// the host hands to each view it makes.
import * as members from './namespace.js';
import { GalaxyViewConfig } from './config.js';

window.GalaxyView = Object.assign(window.GalaxyView || {}, members);
window.GalaxyViewConfig = GalaxyViewConfig;
