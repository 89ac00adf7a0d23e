// End to end: the browser cleaner on a fake home. Ticking Chrome's cookies
// for one profile removes those files and nothing else; profile names from
// the browsers' own files show as text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

let env;
let root;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

async function put(rel, bytes) {
  const file = path.join(root, rel);
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, 'x'.repeat(bytes));
}

async function clickWhenShown(css) {
  const el = await waitFor(`${css} to show`, async () => {
    for (const e of await session.findElements(By.css(css))) if (await e.isDisplayed()) return e;
    return null;
  });
  await el.click();
}

// Chrome with two profiles, Firefox with two (one named like markup).
const CHROME = {
  'config/google-chrome/Default/Network/Cookies': 100,
  'config/google-chrome/Profile 1/Network/Cookies': 200,
  'config/google-chrome/Profile 1/Cookies': 300,
  'cache/google-chrome/Profile 1/Cache/Cache_Data/data_1': 4000,
};

before(async () => {
  program = await openPrivateWindow({
    env: { PATH: '/usr/bin:/bin' },
    settings: { tips_dismissed: true },
    prepare: async (home) => {
      ({ root, env } = home);
      for (const [rel, bytes] of Object.entries(CHROME)) await put(rel, bytes);
      await mkdir(path.join(root, '.mozilla/firefox/plain'), { recursive: true });
      await writeFile(path.join(root, '.mozilla/firefox/profiles.ini'),
        '[Profile0]\nIsRelative=1\nPath=<b>x\n\n[Profile1]\nIsRelative=1\nPath=plain\n');
      await put('.mozilla/firefox/<b>x/cookies.sqlite', 50);
    },
    booted: `() => !!(window.app && window.app.openBrowserCleaner && window.__treeView)`,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

test('cleaning Chrome cookies of one profile removes only those files', async () => {
  await session.findElement(By.id('btn-tools')).click();
  await clickWhenShown('#tools-menu .tools-item[data-action="browser-tools"]');
  const names = await waitFor('the browser rows', () => inPage(`() => {
    const rows = [...document.querySelectorAll('#browser-list .browser-row[data-name]')].map((r) => r.dataset.name);
    return rows.length ? rows : null; }`));
  assert.deepEqual(names, ['Google Chrome', 'Firefox']);
  const firefoxProfiles = await inPage(`() => [...document.querySelectorAll('.browser-profile[data-name="Firefox"] option')]
    .map((o) => o.textContent)`);
  assert.deepEqual(firefoxProfiles, ['All profiles', '<b>x', 'plain']);
  assert.equal(await inPage(`() => document.querySelectorAll('#browser-list b').length`), 0);

  const choice = await session.findElement(By.css('.browser-profile[data-name="Google Chrome"]'));
  await choice.findElement(By.css('option[value="Profile 1"]')).click();
  await session.findElement(By.css('.browser-check[data-name="Google Chrome"][data-part="cookies"]')).click();
  await session.findElement(By.id('browser-clean')).click();
  const question = await waitFor('the confirmation', async () => {
    const bodies = await session.findElements(By.css('.dlg-overlay .dlg-body'));
    return bodies.length ? bodies[0].getText() : null;
  });
  assert.match(question, /^Clean 1 selection\(s\) in 1 browser\(s\)\?/);
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');
  const toast = await waitFor('the result toast', async () => {
    const found = await session.findElements(By.css('.toast'));
    return found.length ? found[0].getText() : null;
  });
  assert.match(toast, /Cleaned 1 browser\(s\)\. Freed 500 B\./);
  await waitFor('the list to reload', () => inPage(`() => /browser\\(s\\) detected/.test(document.getElementById('browser-status').textContent)`));

  assert.equal(existsSync(path.join(root, 'config/google-chrome/Profile 1/Network/Cookies')), false);
  assert.equal(existsSync(path.join(root, 'config/google-chrome/Profile 1/Cookies')), false);
  assert.equal(existsSync(path.join(root, 'config/google-chrome/Default/Network/Cookies')), true);
  assert.equal(existsSync(path.join(root, 'cache/google-chrome/Profile 1/Cache/Cache_Data/data_1')), true);
  assert.equal(existsSync(path.join(root, '.mozilla/firefox/<b>x/cookies.sqlite')), true);
  await session.findElement(By.id('browser-close')).click();
  assert.equal(await inPage(`() => document.getElementById('browser-overlay')`), null);
});

// A panel narrower than its figures (a small window, large text): each size
// and its file count is cut within its own column, ends in an ellipsis, and
// under the pointer tells itself whole; none spills into the next column.
test('in a narrow panel the sizes are cut in their columns with an ellipsis and show whole under the pointer', async () => {
  await session.findElement(By.id('btn-tools')).click();
  await clickWhenShown('#tools-menu .tools-item[data-action="browser-tools"]');
  await waitFor('the browser rows', () => inPage(`() => document.querySelectorAll('#browser-list .browser-row[data-name]').length === 2`));
  await inPage(`() => { document.querySelector('#browser-overlay .browser-card').style.maxWidth = '330px'; }`);
  const FIGURES = `() => [...document.querySelectorAll('#browser-list .browser-row[data-name]')].flatMap((row) =>
    [...row.querySelectorAll('.browser-part .browser-figure'), row.querySelector('.browser-total')].map((e) => {
      const style = getComputedStyle(e);
      const column = (e.closest('.browser-part') || e).getBoundingClientRect();
      const next = (e.closest('.browser-part') || e).nextElementSibling?.getBoundingClientRect();
      return { text: e.textContent, cut: e.scrollWidth > e.clientWidth, inside: e.getBoundingClientRect().right <= column.right + 0.5,
        clear: !next || next.left >= e.getBoundingClientRect().right - 0.5,
        marked: style.textOverflow === 'ellipsis' && style.overflowX === 'hidden' && style.whiteSpace === 'nowrap' };
    }))`;
  await waitFor('the narrow card laid out', () => inPage(`() => document.querySelector('#browser-overlay .browser-card').getBoundingClientRect().width <= 330`));
  const figures = await inPage(FIGURES);
  assert.equal(figures.length, 6, 'two sizes and a total a row: ' + JSON.stringify(figures));
  assert.deepEqual(figures.filter((f) => f.cut && !f.marked), [], 'figures cut without an ellipsis');
  assert.deepEqual(figures.filter((f) => !f.inside || !f.clear), [], 'figures spilt out of their columns');
  const cut = figures.find((f) => f.cut);
  assert.ok(cut, 'at this width some figure is cut: ' + JSON.stringify(figures));
  const cell = await waitFor('a cut figure', async () => {
    for (const e of await session.findElements(By.css('#browser-list .browser-figure, #browser-list .browser-total'))) {
      if ((await e.getAttribute('textContent')) === cut.text) return e;
    }
    return null;
  });
  await session.actions().move({ origin: cell }).perform();
  await waitFor('the whole figure in the tooltip', async () => (await cell.getAttribute('title')) === cut.text);
  await session.findElement(By.id('browser-close')).click();
});
