// End to end: the galaxy view in the real window, before a scan (empty
// state and demo) and after one (full-window canvas, a folder burst, Info,
// Move to Trash with its question, which takes every body of the file and
// its tree row and offers Undo, Escape back to the previous mode).
// Runs with the release program only: a walk of the page, whose calls to
// the back end and the shell the other files make under the sanitizers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile, access } from 'node:fs/promises';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { waitFor, doubleClickUntil, inPageValue, xdotool, windowOf, openPrivateWindow, settledToastAction } from './harness.mjs';

let env;
let root;
let fixture;
let driver;
let session;
let program;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const exists = (p) => access(p).then(() => true, () => false);
const shown = (css) => inPage(`(css) => [...document.querySelectorAll(css)].some((e) => e.getClientRects().length > 0)`, css);
const mode = () => inPage(`() => document.querySelector('.diagram-mode.active')?.dataset.mode`);

async function clickWhenShown(css) {
  const el = await waitFor(`${css} to show`, async () => {
    for (const e of await session.findElements(By.css(css))) if (await e.isDisplayed()) return e;
    return null;
  });
  await el.click();
}

async function scan(target) {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(target);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan to end', () => inPage(`() => !window.app.state.isScanning && !!window.app.state.currentStats
    && document.querySelectorAll('#tree-scroll .tree-row').length > 1`));
}

// Where a body is on the canvas once the intro flight is over and nothing
// nearer to that point would be picked instead; the pointer is then moved
// there, which holds the scene still while it rests on the body. While the
// pointer rests on another body the scene stands still too, and a body
// that is off screen or hidden then stays so, and so does one while a body
// clicked before is followed: like a user, the test then clicks an empty
// spot to let the scene turn, and looks again,
// and if that does not bring it into sight, resets the camera.
async function pointAt(bodyPath, radius) {
  const canvas = await session.findElement(By.css('canvas.galaxy-canvas'));
  let why = 'not looked';
  for (let tries = 0, unseen = 0; tries < 40 && unseen < 8; tries++) {
    const spot = await waitFor(`${bodyPath} on screen`, () => inPage(`(p, radius) => {
      const v = window.__galaxyView;
      const no = (reason) => { window.__pointAtWhy = reason; return null; };
      if (!v) return no('no view');
      if (v.animation.queue.length) return no('camera in flight');
      // A file can show as more than one body (a large file of the scan, and
      // a child of its opened folder): any of them in reach will do.
      const bodies = v.objects.filter((b) => b.path === p);
      if (!bodies.length) return no('no such body');
      const r = radius === 'click' ? (b) => Math.max((b.scale || 5) * 3, 10) : 30;
      const whys = [];
      for (const o of bodies) {
        if (typeof o._screenX !== 'number') { whys.push('not drawn'); continue; }
        const x = Math.round(o._screenX), y = Math.round(o._screenY);
        if (x < 60 || y < 60 || x > v.canvas.width - 60 || y > v.canvas.height - 60) { whys.push('off screen at ' + x + ',' + y); continue; }
        const got = v.pick(x, y, r);
        if (got === o) return [x, y, v.canvas.width, v.canvas.height];
        whys.push('covered by ' + (got && (got.path || got.name)));
      }
      return no(whys.join('; ')); }`, bodyPath, radius), 5000)
      .catch(() => null);
    if (!spot) {
      unseen++;
      why = await inPage(`() => window.__pointAtWhy`);
      const empty = await inPage(`() => {
        const v = window.__galaxyView, w = v.canvas.width, h = v.canvas.height;
        for (let y = 60; y < h; y += 40) for (let x = 20; x < w; x += 40) {
          if (!v.pick(x, y, 60) && document.elementFromPoint(x, y) === v.canvas) return [x, y, w, h];
        }
        return [20, 20, w, h]; }`);
      const [x, y, w, h] = empty;
      // A click on empty space also ends the follow of a body clicked before
      // (a double-click whose two clicks did not count as one leaves the
      // folder followed, with every body standing still).
      await session.actions().move({ origin: canvas, x: x - Math.floor(w / 2), y: y - Math.floor(h / 2) }).click().perform();
      // Still out of sight after the scene turned a while (behind the camera,
      // say): the user resets the camera, which frames every body again.
      if (unseen % 3 === 2) await session.findElement(By.id('g-reset')).click();
      continue;
    }
    const [x, y, w, h] = spot;
    await session.actions().move({ origin: canvas, x: x - Math.floor(w / 2), y: y - Math.floor(h / 2) }).perform();
    const held = await inPage(`(p) => window.__galaxyView.hoveredObject?.path === p`, bodyPath);
    if (held) return { canvas, x: x - Math.floor(w / 2), y: y - Math.floor(h / 2) };
    why = 'the pointer did not rest on it';
  }
  throw new Error(`could not rest the pointer on ${bodyPath}: ${why}`);
}

async function contextAction(bodyPath, action) {
  const at = await pointAt(bodyPath, 30);
  await session.actions().move({ origin: at.canvas, x: at.x, y: at.y }).contextClick().perform();
  await clickWhenShown(`#galaxy-context-menu .gx-ctx-item[data-action="${action}"]`);
}

async function openGalaxy() {
  await session.findElement(By.css('.diagram-mode[data-mode="galaxy"]')).click();
  await waitFor('the galaxy view', () => inPage(`() => !!window.__galaxyView && window.__galaxyView.active`));
}

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true },
    prepare: async (home) => {
      ({ root, env } = home);
      fixture = path.join(root, 'fixture');
      await mkdir(path.join(fixture, 'photos'), { recursive: true });
      await mkdir(path.join(fixture, 'docs'), { recursive: true });
      await writeFile(path.join(fixture, 'photos', 'big.jpg'), 'p'.repeat(400000));
      await writeFile(path.join(fixture, 'photos', 'small.jpg'), 'q'.repeat(3000));
      await writeFile(path.join(fixture, 'docs', 'notes.txt'), 'n'.repeat(2000));
    },
    booted: `() => !!(window.__treeView && window.app && window.app.openGalaxyView)`,
  });
  ({ driver, session } = program);
});

after(() => program?.close());

test('before a scan the galaxy shows its empty state, and the demo fills it', async () => {
  // The mode bar sits under the start page until a scan: the View menu's Ctrl+3 reaches it.
  const id = await windowOf(program);
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+3');
  await waitFor('the galaxy view', () => inPage(`() => !!window.__galaxyView && window.__galaxyView.active`));
  await waitFor('the empty state', () => shown('.galaxy-empty'));
  assert.equal(await shown('#toolbar'), false);
  await clickWhenShown('#galaxy-demo-btn');
  await waitFor('the demo drawn', () => inPage(`() => window.__galaxyView.objects.length === 40
    && window.__galaxyView.perf.firstFrameAt !== null`));
  assert.equal(await shown('.galaxy-empty'), false);
  await session.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor('the pie back', async () => (await mode()) === 'pie' && !(await shown('#galaxy-container')));
  assert.equal(await shown('#toolbar'), true);
  assert.equal(await inPage(`() => window.__galaxyView === null`), true);
});

test('after a scan the galaxy fills the window; a folder opens, Info tells, Move to Trash asks', async () => {
  await scan(fixture);
  await session.findElement(By.css('.diagram-mode[data-mode="bar"]')).click();
  await openGalaxy();
  await waitFor('the canvas over the whole window', () => inPage(`() => {
    const c = document.querySelector('canvas.galaxy-canvas'); const r = c.getBoundingClientRect();
    return r.width === window.innerWidth && r.height === window.innerHeight && r.left === 0 && r.top === 0
      && window.__galaxyView.perf.firstFrameAt !== null; }`));
  assert.equal(await shown('#toolbar'), false);
  const star = await inPage(`() => window.__galaxyView.objects[0].name`);
  assert.equal(star, 'fixture');

  const photos = path.join(fixture, 'photos');
  const opened = () => inPage(`(p) => (window.__galaxyView.objects.find((o) => o.path === p)?._explodedChildren || []).length > 0`, photos);
  await doubleClickUntil('the folder to open', async () => {
    const at = await pointAt(photos, 'click');
    await session.actions().move({ origin: at.canvas, x: at.x, y: at.y }).doubleClick().perform();
  }, opened);
  await waitFor('the burst toast', () => inPage(`() => [...document.querySelectorAll('.toast')]
    .some((t) => t.textContent.includes('Opened photos: 2 items'))`));
  const kids = await inPage(`(p) => window.__galaxyView.objects.find((o) => o.path === p)._explodedChildren.map((k) => k.path).sort()`, photos);
  assert.deepEqual(kids, [path.join(photos, 'big.jpg'), path.join(photos, 'small.jpg')]);

  const big = path.join(photos, 'big.jpg');
  await contextAction(big, 'info');
  const info = await waitFor('the Info dialog', () => inPage(`() => document.querySelector('.dlg-overlay .dlg-body')?.textContent`));
  assert.match(info, new RegExp(`Path: ${big.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}`));
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');

  await contextAction(big, 'delete');
  const question = await waitFor('the question', () => inPage(`() => document.querySelector('.dlg-overlay .dlg-body')?.textContent`));
  assert.ok(question.includes(big));
  await session.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor('the question gone', async () => !(await shown('.dlg-overlay')));
  assert.equal(await inPage(`() => window.__galaxyView?.active === true`), true);
  assert.equal(await exists(big), true);
  assert.equal(await inPage(`(p) => window.__galaxyView.objects.some((o) => o.path === p)`, big), true);

  // Yes: the file goes, with every body that shows it (the large file and
  // its twin in the opened folder), and the tree drops it too; the same Undo
  // as the tree's puts it back.
  await contextAction(big, 'delete');
  await waitFor('the question', () => inPage(`() => document.querySelector('.dlg-overlay .dlg-body')?.textContent`));
  await clickWhenShown('.dlg-overlay .dlg-btn-primary');
  await waitFor('the file gone from disk', async () => !(await exists(big)));
  await waitFor('every body of the file gone', () => inPage(`(p) => !window.__galaxyView.objects.some((o) => o.path === p)`, big));
  assert.equal(await inPage(`async (p) => {
    const tree = window.__treeView;
    await tree.reveal(p);
    return tree.selectedIndex !== null && tree.pathOf(tree.selectedIndex) === p; }`, big), false, 'the tree no longer lists the file');
  const undo = await settledToastAction(session);
  await undo.click();
  await waitFor('the file back on disk', () => exists(big));

  await session.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor('the bar chart back', async () => (await mode()) === 'bar' && !(await shown('#galaxy-container')));
  assert.equal(await shown('#diagram-container'), true);

  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys('wasd');
  assert.equal(await box.getAttribute('value'), 'wasd');
});
