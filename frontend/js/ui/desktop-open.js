// Opening an entry in the desktop's own programs: the file manager, a
// terminal, the properties, and an outside address in its default program.
// When nothing opens, a toast says why; a failure never passes as silence.
import { showToast } from '../lib/page-state.js';
import { invoke } from '../host/bridge.js';
import { invoke as invokeIn } from '../host/host.js';
import { tr } from '../lib/tr.js';

function tell(win, err) {
  const text = tr('toast.failed', { err });
  showToast(win, text, 'error');
}

// `cmd` is open_explorer, open_terminal or open_properties; `win` the page's
// window, where a failure is told. True when the back end reports the
// program started.
export async function openOnDesktop(cmd, path, win) {
  let reply;
  try {
    reply = await invoke(cmd, { path });
  } catch (e) {
    tell(win, e && e.message ? e.message : String(e));
    return false;
  }
  if (reply && reply.success === false) {
    tell(win, reply.error || 'unknown error');
    return false;
  }
  return true;
}

// The reason an open_url call gave for not opening, or null when it opened.
async function urlRefusal(url, win) {
  try {
    const reply = await invokeIn('open_url', { url }, win);
    return reply && reply.success === false ? String(reply.error || 'unknown error') : null;
  } catch (e) {
    return e && e.message ? e.message : String(e);
  }
}

// Opens an outside address (web or mail) in the desktop's default program.
// True when it started; otherwise a toast says why, in the words of
// `describe` (the reason in, the toast's text out) when given.
export async function openAddress(url, win, describe = null) {
  const reason = await urlRefusal(url, win);
  if (reason === null) return true;
  if (describe) showToast(win, describe(reason), 'error');
  else tell(win, reason);
  return false;
}
