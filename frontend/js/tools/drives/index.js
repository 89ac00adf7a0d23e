// The drive tools: drive selector and start-page volumes, favourites, the
// jump search and the drive-health panel.
import { installJumpSearch } from './jump-search.js';
import { openSmartTools } from './smart-panel.js';

export { initDrives } from './drives.js';
export { initFavorites } from './favorites.js';

// The jump search's key; gives back window.app.openSmartTools and the
// globals the shell calls: window.__smartAutoScan and __jumpSearch.
export function installDriveTools(win) {
  const search = installJumpSearch(win);
  const open = (deviceId) => openSmartTools(win, deviceId);
  return {
    app: { openSmartTools: open },
    globals: {
      __smartAutoScan: (deviceId) => open(String(deviceId)),
      __jumpSearch: { open: () => search.open(), close: () => search.close() },
    },
  };
}
