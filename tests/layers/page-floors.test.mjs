// The layer check on the page's imports: a copy of frontend/js with one bad
// import each, checked with --only page (no build needed).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { run } from './child-output.mjs';

const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const realPage = path.join(top, 'frontend/js');
let tmp;

before(() => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vt-page-floors-'));
});

after(() => fs.rmSync(tmp, { recursive: true, force: true }));

// A copy of frontend/js with `line` put at the top of `file` (a new file when
// there is none), checked for the page's floors.
async function checkCopy({ file, line } = {}) {
  const page = path.join(fs.mkdtempSync(path.join(tmp, 'case-')), 'js');
  fs.cpSync(realPage, page, { recursive: true });
  if (file) {
    const target = path.join(page, file);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    const before = fs.existsSync(target) ? fs.readFileSync(target, 'utf8') : '';
    fs.writeFileSync(target, `${line}\n${before}`);
  }
  return run('bash', [path.join(top, 'scripts/check-layers.sh'), '--only', 'page', '--page', page]);
}

const cases = [
  { name: 'lib/ importing a widget of ui/', file: 'lib/format.js', line: "import { installToasts } from '../ui/toast.js';", says: /lib\/format\.js:1: lib imports ui \(\.\.\/ui\/toast\.js\); ui lies on a floor above lib/ },
  { name: 'host/ importing the services from ui/', file: 'host/settings-store.js', line: "import { holdWhileShown } from '../ui/dialogs.js';", says: /host\/settings-store\.js:1: host imports ui/ },
  { name: 'host/ importing the translation core', file: 'host/host.js', line: "import * as i18n from '../i18n/i18n.js';", says: /host\/host\.js:1: host imports i18n/ },
  { name: 'a tree module importing a tool', file: 'tree/tree-actions.js', line: "import { visibleRows } from '../tools/trash/trash-model.js';", says: /tree\/tree-actions\.js:1: tree imports tools/ },
  { name: 'ui/ importing the scan box', file: 'ui/settings-dialog.js', line: "import { scanBoxPath } from '../scan/scan-box.js';", says: /ui\/settings-dialog\.js:1: ui imports scan/ },
  { name: 'a re-export from a higher floor', file: 'ui/dom-extra.js', line: "export { initTools } from '../app/tools-menu.js';", says: /ui\/dom-extra\.js:1: ui imports app/ },
  { name: 'an import() of a higher floor', file: 'scan/scan-ui.js', line: "export const later = () => import('../tools/batch.js');", says: /scan\/scan-ui\.js:1: scan imports tools/ },
  { name: 'a tool importing the boot', file: 'tools/batch.js', line: "import '../main.js';", says: /tools\/batch\.js:1: tools imports main\.js/ },
  { name: 'an import() of a computed name', file: 'tools/batch.js', line: "export const load = (n) => import(`../app/${n}.js`);", says: /tools\/batch\.js:1: an import\(\) of a computed name/ },
  { name: 'a module in a folder on no floor', file: 'extra/thing.js', line: "import { el } from '../lib/dom.js';", says: /extra\/thing\.js: extra lies on none of the page's floors/ },
];

describe("the layer check on the page's imports", { concurrency: 4 }, () => {
  test('passes the untouched copy', async () => {
    const r = await checkCopy();
    assert.equal(r.status, 0, r.output);
    assert.match(r.output, /[1-9]\d* imports of [1-9]\d* page modules keep to the page's floors/);
  });

  test('passes an import from a lower floor and within a floor', async () => {
    for (const [file, line] of [
      ['app/about.js', "import { scanBoxPath } from '../scan/scan-box.js';"],
      ['tree/tree-view.js', "import { putScanPath } from '../scan/scan-box.js';"],
      ['i18n/i18n.js', "import { hasInvoke as ready } from '../host/host.js';"],
    ]) {
      const r = await checkCopy({ file, line });
      assert.equal(r.status, 0, `${file}: ${r.output}`);
    }
  });

  for (const c of cases) {
    test(`fails on ${c.name}`, async () => {
      const r = await checkCopy(c);
      assert.equal(r.status, 1, r.output);
      assert.match(r.output, c.says);
    });
  }
});
