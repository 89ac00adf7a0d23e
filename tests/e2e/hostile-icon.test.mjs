// End to end: the user's own icon theme holds the icon of two file types
// as SVGs made to hurt the SVG library: one makes it panic, one keeps it
// drawing for minutes. A scan that shows files of both types draws their
// rows with the stand-in, and meanwhile the window lives and answers the
// page's commands.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow, makeBusyTree } from './harness.mjs';

const HEAD = '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">';
// A convolution of order 32: the library panics, which used to end the window.
const panicking = () => `${HEAD}<filter id="f"><feConvolveMatrix order="32" kernelMatrix="${Array(32 * 32).fill(1).join(' ')}"/></filter>`
  + '<rect width="16" height="16" filter="url(#f)"/></svg>';
// A marker on each of a million vertices: minutes of drawing.
const stalling = () => `${HEAD}<marker id="m" markerWidth="4" markerHeight="4"><circle cx="2" cy="2" r="2"/></marker>`
  + `<path marker-mid="url(#m)" d="M0 0${' l1 1 l-1 0'.repeat(500000)}"/></svg>`;

let fixture;
let program;
let session;
const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true, language: 'en' },
    prepare: async ({ root, env }) => {
      // Types the page does not ask for at start: only the scan's rows do.
      const icons = path.join(env.XDG_DATA_HOME, 'icons', 'Adwaita', '16x16', 'mimetypes');
      await mkdir(icons, { recursive: true });
      await writeFile(path.join(icons, 'text-html.svg'), panicking());
      await writeFile(path.join(icons, 'text-css.svg'), stalling());
      fixture = path.join(root, 'fixture');
      await makeBusyTree(path.join(fixture, 'busy'));
      await writeFile(path.join(fixture, 'page.html'), 'x'.repeat(300000));
      await writeFile(path.join(fixture, 'style.css'), 'x'.repeat(200000));
    },
    booted: `() => !!(window.app && window.__ICON_CACHE__ && window.__VANTOREL__)`,
  });
  ({ session } = program);
});

after(() => program?.close());

test('hostile theme icons drawn during a scan leave the window answering', async (t) => {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-scan')).click();
  // While the rows ask for the two icons, the page's commands keep answering.
  const waits = [];
  const settled = await waitFor('both types to have their icon', async () => {
    const { wait, state } = await inPage(`async () => {
      const started = performance.now();
      await window.__VANTOREL__.core.invoke('is_sandboxed');
      const wait = performance.now() - started;
      const cache = window.__ICON_CACHE__;
      if (window.app.state.isScanning || !cache.cache.has('html') || !cache.cache.has('css')) return { wait, state: null };
      return { wait, state: { html: cache.cache.get('html'), css: cache.cache.get('css') } };
    }`);
    waits.push(wait);
    return state;
  }, 60000, 50);
  assert.equal(settled.html, '📄', 'the stand-in for the type whose icon crashed its decoder');
  assert.equal(settled.css, '📄', 'the stand-in for the type whose icon ran out of time');
  // The window is the same one and still answers.
  assert.deepEqual(await inPage(`() => window.__VANTOREL__.core.invoke('is_sandboxed')`), { success: true, data: { sandboxed: false } });
  assert.ok(waits.length > 1, 'commands were answered while the icons were drawn');
  t.diagnostic(`page commands answered in at most ${Math.round(Math.max(...waits))} ms over ${waits.length} calls`);
});
