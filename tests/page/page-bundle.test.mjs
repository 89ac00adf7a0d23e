// The whole application script as the web view runs it: main.js bundled with
// the real bridge module, run in the entry document with a host object like
// the shell's, tables loaded from frontend/i18n by script elements.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { JSDOM, VirtualConsole } from 'jsdom';
import { VERSION } from '../../tools/version.mjs';
import { bundleText } from '../../tools/page-bundles.mjs';

const FRONTEND = new URL('../../frontend/', import.meta.url);

// The application script exactly as the page build bundles it.
const bundle = () => bundleText('core.bundle.js');

function until(check, w, ms = 5000) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const poll = () => {
      if (check()) resolve();
      else if (performance.now() - started > ms) reject(new Error('condition not met in time'));
      else w.setTimeout(poll, 20);
    };
    poll();
  });
}

async function runPage({ settings = {} } = {}) {
  const errors = [];
  const vc = new VirtualConsole();
  vc.on('error', (...a) => errors.push(a.map(String).join(' ')));
  // jsdom has no canvas; its notice about that is the test bed's, not the page's.
  vc.on('jsdomError', (e) => { if (!/^Not implemented/.test(String(e && e.message))) errors.push(String(e && e.message)); });
  const html = readFileSync(new URL('index.html', FRONTEND), 'utf8').replace('<script src="core.bundle.js" defer></script>', '');
  const dom = new JSDOM(html, {
    url: new URL('index.html', FRONTEND).href, runScripts: 'dangerously', resources: 'usable', pretendToBeVisual: true, virtualConsole: vc,
  });
  const w = dom.window;
  const store = { ...settings };
  const calls = [];
  const replies = {
    load_settings: () => ({ success: true, data: JSON.parse(JSON.stringify(store)) }),
    save_settings: (a) => { Object.assign(store, a.settings); return { success: true }; },
    get_home_dir: { success: true, data: '/home/u' }, get_app_info: { success: true, data: { version: VERSION, name: 'Vantorel', os: 'linux', arch: 'x86_64', data_dir: '/d' } },
    get_system_locale: 'en-US', set_locale: null, get_autostart: false, is_sandboxed: { success: true, data: { sandboxed: false } },
    run_apfs_cleanup: { success: false, error: 'APFS cleanup is only available on macOS' },
    get_memory_info: { success: true, data: { total: 100, used: 50, available: 50, free: 50, percentUsed: 50 } },
    get_process_memory: { success: true, data: { resident: 5, virtual: 10 } },
    list_drives: { success: true, data: [] }, get_volume_stats: { success: true, data: [] },
  };
  // The shell's object: a frozen core module with invoke and an event module.
  w.__VANTOREL__ = {
    core: Object.freeze({
      invoke: (cmd, args) => {
        calls.push({ cmd, args });
        const r = replies[cmd];
        if (r === undefined) return Promise.reject('Unknown command ' + cmd);
        return Promise.resolve(typeof r === 'function' ? r(args) : r);
      },
    }),
    event: { listen: () => Promise.resolve(() => {}) },
  };
  w.matchMedia = () => ({ matches: false });
  try {
    w.eval(await bundle());
    // The preferences' language list is filled by one of the boot's last steps.
    await until(() => w.document.querySelectorAll('#settings-language option').length > 1, w);
    await until(() => calls.some((c) => c.cmd === 'set_locale'), w);
  } catch (err) {
    const status = w.document.getElementById('tree-status').textContent;
    w.close();
    throw new Error(err.message + '; status "' + status + '"; errors: ' + errors.join(' | '));
  }
  return { w, calls, store, errors, close: () => w.close() };
}

test('the bundled page boots to the start page with no console error', async () => {
  const { w, calls, errors, close } = await runPage();
  try {
    assert.deepEqual(errors, []);
    assert.notEqual(w.document.getElementById('tree-status').textContent, 'Ready');
    assert.ok(w.document.getElementById('chk-follow-symlinks'));
    assert.equal(w.document.getElementById('scan-path').value, '/home/u');
    assert.ok(!w.document.getElementById('welcome-placeholder').classList.contains('hidden'));
    const sent = calls.filter((c) => c.cmd === 'set_locale').at(-1).args;
    assert.equal(sent.locale, 'en');
    assert.equal(sent.strings['menu.tray_open'], 'Open Vantorel');
  } finally {
    close();
  }
});

test('switching to Deutsch in the page sets lang="de" and sends the German menu texts', async () => {
  const { w, calls, store, errors, close } = await runPage();
  try {
    const d = w.document;
    d.getElementById('btn-lang').click();
    d.querySelector('.lang-item[data-lang="de"]').click();
    await until(() => d.documentElement.lang === 'de' && d.getElementById('btn-scan').textContent === 'Scannen', w);
    await until(() => calls.filter((c) => c.cmd === 'set_locale').at(-1).args.strings['menu.exit'] === 'Beenden', w);
    assert.equal(store.language, 'de');
    assert.deepEqual(errors, []);
  } finally {
    close();
  }
});
