// Runs with the sanitizer build too: the shell's menus and their accelerators, the page's boot.
// End to end: the real page in the real program. Boot without console
// errors, the language menu, a native-menu accelerator, and file names with
// markup in them shown as text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import vm from 'node:vm';
import { By } from 'selenium-webdriver';
import {
  top, waitFor, xdotool, windowOf, inPageValue, openPrivateWindow,
} from './harness.mjs';
import { NATIVE_MENU_KEYS } from '../../frontend/js/i18n/i18n-core.js';
import { VERSION } from '../../tools/version.mjs';

const TITLE = `Vantorel ${VERSION}`;
// A name that runs a script if the page ever puts it in as markup.
const MARKUP_FILE = '<img src=x onerror=window.__pwned=1>.txt';
const MARKUP_DIR = '<svg onload=window.__pwned=2>';
// WebKit writes the page's console to standard output under automation as
// "<source>: CONSOLE <LEVEL> <text>"; uncaught errors come as "CONSOLE JS ERROR".
const CONSOLE_ERROR = /CONSOLE (JS )?ERROR/;
const ICON_WARNING = /failed to load the default window icon/;

let env;
let root;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

const consoleErrors = () => driver.lines().filter((l) => CONSOLE_ERROR.test(l));

// The German texts the native menus must get: the German table, English
// where German has no entry, the key where neither has one; computed here
// from the table files themselves.
async function loadTables(code) {
  const sandbox = { window: {} };
  vm.createContext(sandbox);
  for (const name of ['en', code]) {
    vm.runInContext(await readFile(path.join(top, 'frontend', 'i18n', `${name}.js`), 'utf8'), sandbox);
  }
  return sandbox.window.I18N_DATA;
}

async function expectedTable(code) {
  return (await loadTables(code))[code];
}

async function expectedMenuTexts(code) {
  const tables = await loadTables(code);
  const out = {};
  for (const key of NATIVE_MENU_KEYS) out[key] = tables[code][key] ?? tables.en[key] ?? key;
  return out;
}

before(async () => {
  program = await openPrivateWindow({ keepOutput: true });
  ({ root, env, driver, session } = program);
});

// Closing the window only hides it to the tray: this ends the program itself.
after(() => program?.close());

test('the boot reaches the start page with no console error', async () => {
  // The last boot step installs the settings dialog; the first-run tip card
  // then comes up once the tables and the settings are in.
  await waitFor('the boot to finish', () => inPage(`() =>
    !!(window.app && window.app.openSettings) && document.getElementById('tip-overlay').style.display === 'flex'`));
  const page = await inPage(`() => ({
    lang: document.documentElement.lang,
    startPage: !document.getElementById('welcome-placeholder').classList.contains('hidden'),
    version: document.getElementById('about-version-num').textContent,
    banner: !!document.querySelector('.error-banner'),
    errorToasts: document.querySelectorAll('.toast.error, .toast-error').length,
  })`);
  assert.deepEqual(page, { lang: 'en', startPage: true, version: VERSION, banner: false, errorToasts: 0 });

  // A command the back end does not offer yet is refused, and the boot logs
  // that refusal as it should; any other error line is a fault.
  const missing = await inPage(`() => window.__VANTOREL__.core.invoke('get_home_dir').then(() => null, (e) => String(e))`);
  const tolerated = missing === 'Command get_home_dir not found' ? /get_home_dir failed: Command get_home_dir not found/ : null;
  const errors = consoleErrors().filter((l) => !(tolerated && tolerated.test(l)));
  assert.deepEqual(errors, []);
  // The console really reaches us: a line the page writes now shows up.
  await inPage(`() => console.error('e2e console probe')`);
  await waitFor('the console probe', () => consoleErrors().some((l) => l.includes('e2e console probe')));
  // The window icon is decoded from the page's icon file.
  assert.deepEqual(driver.lines().filter((l) => ICON_WARNING.test(l)), []);

  await session.findElement(By.id('tip-close')).click();
  await waitFor('the tip card to close', () => inPage(`() => document.getElementById('tip-overlay').style.display === 'none'`));
});

// The page's own pictures are served at their sizes, and the stand-alone
// resizing test page runs its inline script and applies its style element
// under the security policy the shell sends with it.
test('the logo, the favicon, the credits\' pictures and the resizing test page are served and work', async () => {
  const sizes = await waitFor('the pictures loaded', () => inPage(`async () => {
    const load = (src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
      img.onerror = () => resolve(null);
      img.src = src;
    });
    const credits = [...document.querySelectorAll('#about-tab-credits img')].map((i) => i.getAttribute('src'));
    return { logo: await load('images/logo6_about.png'), favicon: await load('/favicon.png'),
      credits: await Promise.all(credits.map(load)) };
  }`));
  assert.deepEqual(sizes.logo, [256, 256]);
  assert.deepEqual(sizes.favicon, [64, 64]);
  assert.equal(sizes.credits.length, 3);
  assert.ok(sizes.credits.every((s) => s && s[0] > 0), JSON.stringify(sizes.credits));
  await inPage(`() => {
    const frame = document.createElement('iframe');
    frame.id = 'e2e-resize-test';
    frame.style.cssText = 'position:fixed;left:0;top:0;width:600px;height:400px;z-index:-1';
    frame.src = 'diagram-resize-test.html';
    document.body.appendChild(frame);
  }`);
  const seen = await waitFor('the resizing test page to draw', () => inPage(`() => {
    const doc = document.getElementById('e2e-resize-test').contentDocument;
    const size = doc && doc.getElementById('size');
    if (!size || !size.textContent) return null;
    return { size: size.textContent, border: getComputedStyle(doc.getElementById('box')).borderTopWidth };
  }`));
  assert.match(seen.size, /^\d+ × \d+ @ [\d.]+$/);
  assert.equal(seen.border, '1px', 'its style element applies');
  await inPage(`() => document.getElementById('e2e-resize-test').remove()`);
  assert.deepEqual(driver.lines().filter((l) => /Refused to|Content Security Policy/i.test(l)), []);
});

test('the native menu accelerator Ctrl+, opens the settings dialog', async () => {
  const id = await windowOf(program, `^${TITLE}$`);
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+comma');
  await waitFor('the settings dialog', () => inPage(`() => document.getElementById('settings-overlay').style.display === 'flex'`));
  assert.equal(await session.findElement(By.id('settings-overlay')).isDisplayed(), true);
  // Opened with the defaults of a fresh profile.
  assert.deepEqual(await inPage(`() => [document.getElementById('settings-scan-timeout').value,
    document.getElementById('settings-language').value]`), ['120', 'auto']);
  await session.findElement(By.id('settings-close')).click();
  await waitFor('the dialog to close', () => inPage(`() => document.getElementById('settings-overlay').style.display === 'none'`));
});

test('picking Deutsch in the language menu sets lang="de" and sends the German menu texts', async () => {
  // Record what the page hands the back end from here on.
  await inPage(`() => {
    const bridge = window.__VANTOREL__;
    const inner = bridge.invoke;
    window.__localeCalls = [];
    bridge.invoke = function (cmd, args) {
      const result = inner.apply(this, arguments);
      if (cmd === 'set_locale') {
        const call = { args: JSON.parse(JSON.stringify(args)) };
        window.__localeCalls.push(call);
        Promise.resolve(result).then((v) => { call.answer = v; }, (e) => { call.refused = String(e); });
      }
      return result;
    };
  }`);
  await session.findElement(By.id('btn-lang')).click();
  const german = await waitFor('the German entry', async () => {
    const found = await session.findElements(By.css('#lang-list .lang-item[data-lang="de"]'));
    return found.length && (await found[0].isDisplayed()) && found[0];
  });
  await german.click();

  await waitFor('lang="de"', () => inPage(`() => document.documentElement.lang === 'de'`));
  const expected = await expectedMenuTexts('de');
  // The first call may still carry the English texts (the German table loads
  // after the switch); the one after the load has the German ones.
  const sent = await waitFor('set_locale with the German texts', () => inPage(`() =>
    window.__localeCalls.find((c) => c.args.locale === 'de' && c.args.strings['menu.settings'] === ${JSON.stringify(expected['menu.settings'])} && 'answer' in c) || null`));
  assert.equal(sent.args.raw, 'de');
  assert.deepEqual(sent.args.strings, expected);
  assert.equal(sent.answer, null);
  assert.notEqual(expected['menu.settings'], 'Settings', 'the German table has its own text');
  assert.ok(!(await inPage(`() => window.__localeCalls.some((c) => 'refused' in c)`)), 'no set_locale call refused');

  // The page itself speaks German, and the choice is kept in the settings.
  const scanLabel = (await expectedTable('de'))['btn.scan'];
  assert.notEqual(scanLabel, 'Scan');
  await waitFor('the German scan button', async () => (await session.findElement(By.id('btn-scan')).getText()) === scanLabel);
  const settings = await waitFor('the stored language', async () => {
    const s = await inPage(`() => window.__VANTOREL__.invoke('load_settings')`);
    return s && s.language === 'de' && s;
  });
  assert.equal(settings.language, 'de');
});

test('a file name with markup is shown as text in the tree and the largest files', async () => {
  const folder = path.join(root, 'marked');
  await mkdir(path.join(folder, MARKUP_DIR), { recursive: true });
  await writeFile(path.join(folder, MARKUP_FILE), 'x'.repeat(40000));
  await writeFile(path.join(folder, MARKUP_DIR, 'inside.bin'), 'y'.repeat(20000));

  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(folder);
  await session.findElement(By.id('btn-scan')).click();

  const texts = await waitFor('the names in the tree and the largest files', async () => {
    const t = await inPage(`() => ({
      tree: [...document.querySelectorAll('#tree-container .tree-row')].map((r) => r.textContent),
      top: [...document.querySelectorAll('#topfiles-body tr')].map((r) => r.textContent),
    })`);
    return t.tree.some((x) => x.includes(MARKUP_FILE)) && t.tree.some((x) => x.includes(MARKUP_DIR))
      && t.top.some((x) => x.includes(MARKUP_FILE)) && t;
  });
  assert.ok(texts.top.some((x) => x.includes(path.join(folder, MARKUP_DIR, 'inside.bin'))));
  // Nothing of the names became an element, and nothing ran.
  const planted = await inPage(`() => ({
    elements: document.querySelectorAll('#tree-container img[src="x"], #tree-container svg[onload], #topfiles-body img[src="x"], #topfiles-body svg[onload], img[onerror], svg[onload]').length,
    pwned: typeof window.__pwned,
  })`);
  assert.deepEqual(planted, { elements: 0, pwned: 'undefined' });
});
