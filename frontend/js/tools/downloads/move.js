// Moving one file of a list to the Trash, only while it is still the file
// listed: the back end checks the file it holds against the stamp the list
// carried, so a file replaced or written since stays where it is.
import { invoke } from '../../host/bridge.js';
import { listedOutcome } from './model.js';

// listedOutcome's answer for the file at `path` listed with `stamp`; a
// rejected call is a failure with its text.
export async function moveListed(path, stamp) {
  try {
    return listedOutcome(await invoke('trash_listed_file', { path: String(path ?? ''), stamp: String(stamp ?? '') }));
  } catch (err) {
    return { failed: String(err && err.message ? err.message : err) };
  }
}
