// End to end: the App Manager over a seeded registry, a package database
// fixture and recording fakes of the package manager and the command shell
// on PATH. Nothing real is uninstalled or upgraded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, readFile, chmod } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

const UNINSTALL = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall';
const sz = (name, data) => ({ name, type: 'REG_SZ', data });
const dword = (name, data) => ({ name, type: 'REG_DWORD', data });
const ALPHA = { hive: 'HKLM', path: UNINSTALL + '\\alpha', values: [sz('DisplayName', 'Alpha Editor'), sz('DisplayVersion', '1.0'),
  sz('Publisher', 'Alpha Inc'), dword('EstimatedSize', 300), sz('QuietUninstallString', '/opt/alpha/un --quiet')] };
// A version longer than its column is wide at any window size.
const ZSH_VERSION = '5.9-4+b1~backport.deb12u1.build20240101.really5.9';
const BETA = { hive: 'HKLM', path: UNINSTALL + '\\beta', values: [sz('DisplayName', 'Beta Viewer'), dword('EstimatedSize', 100)] };
const WINGET_TABLE = [
  'Name           Id             Version  Available  Source',
  '--------------------------------------------------------',
  'Alpha Editor   Alpha.Editor   1.0      1.2        winget',
].join('\\n');

let env;
let root;
let bin;
let registry;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const visible = (css) => inPage(`(css) => [...document.querySelectorAll(css)].filter((e) => e.offsetParent !== null).length`, css);
const log = (name) => readFile(path.join(bin, name + '.log'), 'utf8').catch(() => '');
const rowNames = () => inPage(`() => [...document.querySelectorAll('#app-manager-overlay .am-item .am-name-text')].map((n) => n.textContent)`);
const status = () => inPage(`() => document.querySelector('#app-manager-overlay .am-status').textContent`);

async function clickWhenShown(css) {
  const el = await waitFor(`${css} to show`, async () => {
    for (const e of await session.findElements(By.css(css))) if (await e.isDisplayed()) return e;
    return null;
  });
  await el.click();
}

// A program that logs its arguments, one per line, then runs `body`.
async function fake(name, body) {
  const file = path.join(bin, name);
  await writeFile(file, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done >> '${file}.log'\n${body}\n`);
  await chmod(file, 0o755);
}

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true },
    prepare: async (home) => {
      ({ root, env } = home);
      bin = path.join(root, 'bin');
      await mkdir(bin);
      env.PATH = `${bin}:${env.PATH}`;
      registry = path.join(env.XDG_CONFIG_HOME, 'vantorel', 'registry.json');
      await writeFile(registry, JSON.stringify([ALPHA, BETA]));
      await writeFile(path.join(root, 'registry-after.json'), JSON.stringify([BETA]));
      env.VANTOREL_DPKG_STATUS = path.join(root, 'status');
      await writeFile(env.VANTOREL_DPKG_STATUS, 'Package: zsh\nStatus: install ok installed\nVersion: ' + ZSH_VERSION + '\nInstalled-Size: 200\n\n');
      await fake('winget', `[ "$1" = list ] && printf '${WINGET_TABLE}\\n'\n[ "$1" = upgrade ] && echo 'Successfully installed'\nexit 0`);
      // The uninstaller "removes" Alpha: its key leaves the registry.
      await fake('cmd.exe', `cp '${path.join(root, 'registry-after.json')}' '${registry}'\nexit 0`);
    },
    booted: `() => !!(window.__treeView && window.app && window.app.initTools)`,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

test('opened from Tools, the list sorts, filters and shows the update the package manager offers', async () => {
  await session.findElement(By.id('btn-tools')).click();
  await clickWhenShown('#tools-menu .tools-item[data-action="app-manager"]');
  await waitFor('three rows', async () => (await rowNames()).length === 3);
  assert.deepEqual(await rowNames(), ['Alpha Editor', 'Beta Viewer', 'zsh']);
  await waitFor('the quiet update check', async () => (await status()) === '1 app(s) have updates available');
  assert.equal(await inPage(`() => document.querySelector('.am-update-btn').textContent`), '⬆ Update all (1)');
  await session.findElement(By.css('.am-sort-col[data-key="size"]')).click();
  assert.deepEqual(await rowNames(), ['Alpha Editor', 'zsh', 'Beta Viewer']);
  const filter = await session.findElement(By.css('.am-filter'));
  await filter.sendKeys('VIEW');
  await waitFor('one row left', async () => (await rowNames()).join() === 'Beta Viewer');
  assert.equal(await inPage(`() => document.querySelector('.am-total').textContent`), '1 of 3 app(s) · 100.00 KB');
  await filter.clear();
  await inPage(`() => document.querySelector('.am-filter').dispatchEvent(new Event('input'))`);
  await waitFor('all rows back', async () => (await rowNames()).length === 3);
});

// A row that cannot be uninstalled here still shows its name whole: the
// note goes under it, never in its place, down to the least window size.
test('at 900×500 the name of a package shows beside its note, not behind it', async () => {
  await session.manage().window().setRect({ width: 900, height: 500 });
  await waitFor('a 900×500 window', () => inPage(`() => window.innerWidth <= 900 && window.innerHeight <= 500`));
  const shown = await waitFor('the zsh row laid out', () => inPage(`() => {
    const row = [...document.querySelectorAll('#app-manager-overlay .am-item')].find((r) => r.querySelector('.am-name-text').textContent === 'zsh');
    if (!row) return null;
    const name = row.querySelector('.am-name-text');
    const note = row.querySelector('.am-no-uninstall');
    return { name: name.getBoundingClientRect().width, full: name.scrollWidth, note: note.getBoundingClientRect().width };
  }`));
  assert.ok(shown.name > 0 && shown.name >= shown.full - 1, 'the whole name shows: ' + JSON.stringify(shown));
  assert.ok(shown.note > 0, 'the note shows too: ' + JSON.stringify(shown));
  // No figure is cut without a mark: zsh's long version is cut, ends in an
  // ellipsis, and under the pointer tells itself whole.
  const figures = await inPage(`() => [...document.querySelectorAll('#app-manager-overlay .am-item > .am-version, #app-manager-overlay .am-item > .am-size, #app-manager-overlay .am-item > .am-date')].map((e) => {
    const style = getComputedStyle(e);
    return { text: e.textContent, cut: e.scrollWidth > e.clientWidth,
      marked: style.textOverflow === 'ellipsis' && style.overflowX === 'hidden' && style.whiteSpace === 'nowrap' };
  })`);
  assert.deepEqual(figures.filter((f) => f.cut && !f.marked), [], 'figures cut without an ellipsis');
  assert.ok(figures.some((f) => f.cut && f.text === ZSH_VERSION), 'the long version is cut: ' + JSON.stringify(figures));
  const version = await waitFor('the zsh version cell', async () => {
    for (const e of await session.findElements(By.css('#app-manager-overlay .am-item .am-version'))) if ((await e.getAttribute('textContent')) === ZSH_VERSION) return e;
    return null;
  });
  await session.actions().move({ origin: version }).perform();
  await waitFor('the whole version in the tooltip', async () => (await version.getAttribute('title')) === ZSH_VERSION);
  await session.manage().window().setRect({ width: 1280, height: 800 });
});

test('Update All asks, then runs the package manager for the one update', async () => {
  await session.findElement(By.css('.am-update-btn')).click();
  const message = await waitFor('the confirmation', async () => {
    const bodies = await session.findElements(By.css('.dlg-overlay .dlg-body'));
    return bodies.length ? bodies[0].getText() : null;
  });
  assert.equal(message, 'Update 1 application(s) now?\n\nRunning apps may be closed without saving.');
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');
  await waitFor('the update to finish', async () => (await status()) === 'Updated: 1, failed: 0');
  assert.match(await log('winget'), /^upgrade\n--id\nAlpha\.Editor\n--exact\n/m);
});

// An app without an uninstall command (Beta, the zsh package) says why in its
// row and is never sent; only Alpha is uninstalled.
test('uninstalling two where one has no uninstall command removes the one, says why of the other', async () => {
  const notes = await inPage(`() => [...document.querySelectorAll('.am-item')].map((r) => [r.querySelector('.am-name-text').textContent,
    (r.querySelector('.am-no-uninstall') || {}).textContent || ''])`);
  assert.deepEqual(notes.sort(), [['Alpha Editor', ''], ['Beta Viewer', "Remove it with the system's package manager"],
    ['zsh', "Remove it with the system's package manager"]]);
  for (const name of ['Alpha Editor', 'Beta Viewer']) {
    await inPage(`(name) => [...document.querySelectorAll('.am-item')].find((r) => r.querySelector('.am-name-text').textContent === name)
      .querySelector('.am-publisher').click()`, name);
  }
  await session.findElement(By.css('.am-uninstall-btn')).click();
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');
  await waitFor('Alpha gone after the reload', async () => (await rowNames()).sort().join() === 'Beta Viewer,zsh', 30000);
  assert.equal(await log('cmd.exe'), '/C\n/opt/alpha/un --quiet\n');
  assert.equal(await visible('.dlg-overlay'), 0, 'no failure to report');
  await session.findElement(By.css('.am-close')).click();
  assert.equal(await visible('#app-manager-overlay'), 0);
});
