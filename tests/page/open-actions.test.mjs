// Every action that opens an entry in the desktop's programs tells the user
// when nothing opened, in the same words: a duplicate's thumbnail, a
// Downloads clean-up row's 📂 and a Find Files result's 📂 alike.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, fakeHost, flush } from './document-support.mjs';
import { translateThroughWindow, servicesThroughWindow } from './translator-support.mjs';

translateThroughWindow();
servicesThroughWindow();

const HTML = '<!doctype html><html lang="en-US"><body><input id="scan-path" value="/data"><button id="btn-scan"></button>'
  + '<button id="btn-duplicates" hidden></button></body></html>';
installDom(HTML);
const { DupScanner } = await import('../../frontend/js/tools/dups/dup-scanner.js');
const { openDownloadsCleanup } = await import('../../frontend/js/tools/downloads/cleanup.js');
const { showFindResults } = await import('../../frontend/js/app/tools-dialogs.js');
const { openOnDesktop } = await import('../../frontend/js/ui/desktop-open.js');
const { galaxyServices } = await import('../../frontend/js/tools/galaxy/galaxy-host.js');

const REFUSAL = 'Open failed: no file manager and no program for folders is installed';

// A window whose open_explorer opens nothing; the toasts it shows.
function page() {
  const w = installDom(HTML);
  w.t = (k) => (k === 'toast.failed' ? 'Failed: {err}' : k);
  const toasts = [];
  w.showToast = (message, kind) => toasts.push([message, kind]);
  const calls = fakeHost(w, {
    open_explorer: { success: false, error: REFUSAL },
    get_file_preview: { success: false, error: 'no preview' },
    list_downloads_candidates: { path: '/d', files: [{ name: 'a.iso', path: '/d/a.iso', size: 5, age_days: 1, is_large: true }] },
  });
  return { w, toasts, calls };
}

const ACTIONS = [
  ['a duplicate\'s thumbnail', '/p/one.png', async (w) => {
    const scanner = new DupScanner(w);
    const files = ['/p/one.png', '/q/two.png'];
    scanner._showResults({ groups: [{ count: 2, fileIds: [0, 1], files, size: 3, sizeHuman: '3 B', stamps: ['1:1:3:1:0', '1:2:3:1:0'], wasted: 3, wastedHuman: '3 B' }], wastedBytes: 3 }, false);
    w.document.querySelector('.dup-thumb').click();
  }],
  ['a Downloads clean-up row\'s 📂', '/d/a.iso', async (w) => {
    await openDownloadsCleanup(w);
    w.document.querySelector('.dlc-item .dlc-open').click();
  }],
  ['a Find Files result\'s 📂', '/data/f.txt', async (w) => {
    showFindResults(w, [{ name: 'f.txt', path: '/data/f.txt', size: 1, index: 1 }], {
      t: (k) => k, onPick: () => {}, onOpen: (path) => { openOnDesktop('open_explorer', path, w); },
    });
    w.document.querySelector('.ff-open').click();
  }],
  ['the galaxy\'s Open', '/g/star.iso', async (w) => {
    await galaxyServices(w).open('/g/star.iso');
  }],
];

test('every open action shows why nothing opened, the same way', async () => {
  for (const [name, path, act] of ACTIONS) {
    const p = page();
    await act(p.w);
    for (let i = 0; i < 20 && p.toasts.length === 0; i++) await flush();
    assert.deepEqual(p.calls.filter((c) => c.cmd === 'open_explorer').map((c) => c.args), [{ path }], name);
    assert.deepEqual(p.toasts, [['Failed: ' + REFUSAL, 'error']], name);
  }
});
