// After a scan that ran out of idle time: explains why and offers the same
// scan with a longer time-out. Nothing happens when another scan began or
// the result changed while the dialog was open.
import { yesNoDialog, pageState } from '../lib/page-state.js';
import { tr } from '../lib/tr.js';
import { retryTimeoutSecs, formatScanError } from './progress.js';
import { putScanPath } from './scan-box.js';

// `retry(seconds)` starts the scan again with that time-out.
export async function offerLongerTimeout(flow, session, retry) {
  const o = flow.opts;
  const s = flow.state;
  const statsThen = s.currentStats;
  const offered = retryTimeoutSecs(session.timeout);
  const yes = await yesNoDialog(flow.win, tr('scan.timeout_help') + '\n\n' + formatScanError(session.timeoutLine),
    tr('scan.retry_timeout', { seconds: offered }), tr('action.close'));
  if (s.isScanning || s.currentScanId !== session.scanId || s.currentStats !== statsThen) return;
  if (!yes) {
    pageState(flow.win).pendingScans = [];
    return;
  }
  putScanPath(o.scanPath, session.path);
  if (o.chkFollow) o.chkFollow.checked = session.followLinks;
  retry(offered);
}
