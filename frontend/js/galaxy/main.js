// The galaxy view's bundle (galaxyview/bundle.js), which the galaxy host
// loads the first time the galaxy mode is chosen. Its only window surface:
// the namespace window.GalaxyView, where the host finds the view class, and
// the configuration window.GalaxyViewConfig.
import * as members from './namespace.js';
import { GalaxyViewConfig } from './config.js';
import { setPageLanguage } from '../lib/format.js';

// This bundle's numbers follow the page's language, which the page's
// translation core publishes as window.I18N.
setPageLanguage(() => (window.I18N ? window.I18N.getLocale().resolved : null));

window.GalaxyView = Object.assign(window.GalaxyView || {}, members);
window.GalaxyViewConfig = GalaxyViewConfig;
