// Scan Downloads, one road for the start page's quick action and the Tools
// menu's entry: the folder the back end names as the user's Downloads
// folder is put into the scan box and scanned; when there is none (the
// desktop names the home folder or the root, or the folder is missing) the
// user is told why and nothing is scanned, whatever the box held.
import { invoke } from '../../host/bridge.js';
import { showToast } from '../../lib/page-state.js';
import { tr } from '../../lib/tr.js';
import { putScanPath } from '../../scan/scan-box.js';
import { failureOf, failureMessage } from './model.js';

const errorText = (err) => String(err && err.message ? err.message : err);

// The Downloads folder as get_downloads_dir answers it: { folder } with the
// path as sent, or { error } with the back end's reason.
export async function downloadsFolder() {
  let answer;
  try {
    answer = await invoke('get_downloads_dir', {});
  } catch (err) {
    return { error: errorText(err) };
  }
  const failed = failureOf(answer);
  if (failed) return { error: failed.error };
  const folder = typeof answer === 'string' ? answer : answer && typeof answer.data === 'string' ? answer.data : '';
  return folder ? { folder } : { error: '' };
}

// Scans the Downloads folder: `box` is the scan box, `scanButton` the button
// whose click scans what the box holds. True when a scan was started.
export async function scanDownloads(win, box, scanButton) {
  const { folder, error } = await downloadsFolder();
  if (!folder) {
    showToast(win, failureMessage(error, (key) => tr(key)), 'error');
    return false;
  }
  if (!box || !scanButton) return false;
  putScanPath(box, folder);
  scanButton.click();
  return true;
}
