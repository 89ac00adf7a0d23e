// A path cut in its middle keeps its last component whole.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom, BLANK_HTML } from '../document-support.mjs';
import { middleParts, folderOf, pathCell } from '../../../frontend/js/tools/path-cell.js';

test('a path splits into the part that may shrink and the last component that stays', () => {
  for (const [path, head, tail] of [
    ['/tmp/vt/one/report.txt', '/tmp/vt/one', '/report.txt'],
    ['/tmp/vt/one/', '/tmp/vt', '/one/'],
    ['/report.txt', '', '/report.txt'],
    ['/', '', '/'],
    ['report.txt', '', 'report.txt'],
    ['a\\b/c\\d', 'a\\b', '/c\\d'],
    ['', '', ''],
  ]) assert.deepEqual(middleParts(path), { head, tail }, path);
  for (const [path, folder] of [['/tmp/a/b.txt', '/tmp/a'], ['/b.txt', '/'], ['b.txt', '/'], ['/x/y\\z', '/x']]) {
    assert.equal(folderOf(path), folder, path);
  }
});

test('the cell shows the whole path, a name that is not UTF-8 with its stray byte as a code', () => {
  const w = installDom(BLANK_HTML);
  const cell = pathCell(w.document, 'trash-from', '/tmp/x\udc80y/two');
  assert.equal(cell.className, 'trash-from mid-elide');
  assert.deepEqual([...cell.children].map((c) => [c.className, c.textContent]), [['mid-head', '/tmp/x\u20390x80\u203Ay'], ['mid-tail', '/two']]);
});
