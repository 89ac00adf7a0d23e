// The drive tools: drive selector and start-page volumes, favourites, the
// jump search and the drive-health panel, with their own texts.
import { registerTexts } from '../../i18n/i18n.js';
import { TEXTS } from './texts.js';
import { installDrives } from './drives.js';
import { installFavorites } from './favorites.js';
import { installJumpSearch } from './jump-search.js';
import { installSmartPanel } from './smart-panel.js';

export function installDriveTools(win = window) {
  registerTexts(TEXTS);
  installDrives(win);
  installFavorites(win);
  installSmartPanel(win);
  installJumpSearch(win);
}
