// The message that the settings file cannot be read: shown at once when the
// back end says so, and kept until the file parses again (mended by hand, or
// replaced from Preferences). It says what that means: every act that
// judges by the protected folders is refused meanwhile. Fixed above the
// memory bar, so nothing moves when it comes or goes.
import { tr } from '../lib/tr.js';
import { onSettingsProblem } from '../host/settings-store.js';

export const PROBLEM_ID = 'settings-problem';

function messageOf(doc) {
  let box = doc.getElementById(PROBLEM_ID);
  if (box) return box;
  box = doc.createElement('div');
  box.id = PROBLEM_ID;
  box.className = 'settings-problem';
  box.setAttribute('role', 'alert');
  box.hidden = true;
  doc.body.appendChild(box);
  return box;
}

// Shows `problem` ({file, reason}) in the message, or hides it for null.
export function showSettingsProblem(win, problem) {
  const box = messageOf(win.document);
  box.hidden = !problem;
  box.dataset.file = problem ? problem.file : '';
  box.dataset.reason = problem ? problem.reason : '';
  // Plain text: the path and the reason are the file's and the system's.
  box.textContent = problem ? tr('settings.unreadable', { file: problem.file, reason: problem.reason }) : '';
}

export function installSettingsProblem(win) {
  let shown = null;
  onSettingsProblem((problem) => {
    shown = problem;
    showSettingsProblem(win, problem);
  });
  win.addEventListener('locale-changed', () => showSettingsProblem(win, shown));
}
