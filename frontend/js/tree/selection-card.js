// The detail panel's Selection card, filled for the tree's current row.
import { fmtSize, fmtCount } from '../lib/format.js';
import { tr } from '../lib/tr.js';
import { shownName } from '../lib/path.js';
import { isDir } from './tree-model.js';

// Fills the Selection card for the tree's current row; the buttons act on
// the row that was current when the card was filled. The card is the one in
// the tree's window. The scanned folder's own row has no path of the scan
// to act on: there every button is disabled and says why.
export function renderSelectionCard(index, tree) {
  const doc = tree.win.document;
  const node = index === null || index === undefined ? null : tree.loader.getNode(index);
  const set = (id, text) => {
    const e = doc.getElementById(id);
    if (e) e.textContent = text;
  };
  const buttons = [...doc.querySelectorAll('.sel-action')];
  if (!node) {
    for (const id of ['sel-name', 'sel-size', 'sel-files', 'sel-type']) set(id, '');
    for (const b of buttons) {
      b.disabled = true;
      b.title = '';
      b.onclick = null;
    }
    return;
  }
  set('sel-name', node.name ? shownName(node.name) : tr('tree.root'));
  set('sel-size', fmtSize(node.size));
  set('sel-files', fmtCount(node.file_count));
  set('sel-type', isDir(node) ? tr('sel.type_directory') : tr('sel.type_file'));
  const noPath = !tree.pathOf(index);
  for (const b of buttons) {
    b.disabled = noPath;
    b.title = noPath ? tr('sel.root_no_action') : '';
    const action = b.getAttribute('data-action');
    b.onclick = () => {
      if (action === 'trash' || action === 'delete') tree.actions.moveToTrash(index);
      else tree.actions.run(action, index);
    };
  }
}
