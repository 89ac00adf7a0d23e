// Opening an entry in the desktop's own programs: the file manager, a
// terminal, the properties. When nothing opens, a toast says why; a failure
// never passes as silence.
import { showToast } from './services.js';
import { invoke } from '../host/bridge.js';
import { tr } from '../lib/tr.js';

function tell(err) {
  const text = tr('toast.failed', { err }, 'Failed: {err}');
  showToast(text, 'error');
}

// `cmd` is open_explorer, open_terminal or open_properties. True when the
// back end reports the program started.
export async function openOnDesktop(cmd, path) {
  let reply;
  try {
    reply = await invoke(cmd, { path });
  } catch (e) {
    tell(e && e.message ? e.message : String(e));
    return false;
  }
  if (reply && reply.success === false) {
    tell(reply.error || 'unknown error');
    return false;
  }
  return true;
}
