// End to end: a scan that spans several chunks exported from the Export
// dialog as CSV, JSON and HTML into $HOME/Downloads, whole; the start page's
// history after a reload; the About box's tabs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor, inPageValue, openPrivateWindow } from './harness.mjs';

// 3 folders of 7,000 files (plus awkward names): over 21,000 nodes, three
// chunks of the back end's 10,000 (the page asks with its default size).
const FOLDERS = ['alpha', 'beta', 'gämma'];
const PER_FOLDER = 7000;
const ODD_NAMES = ['a,b.txt', 'say "hi".txt', 'line\nfeed.txt', '<b>bold.html'];
const CHUNK_SIZE = 10000;

let env;
let root;
let fixture;
let downloads;
let driver;
let session;
let program;
let nodeCount;

const inPage = (fnSource, ...args) => inPageValue(session, fnSource, ...args);
const scanIdle = () => inPage(`() => window.app && window.app.state && !window.app.state.isScanning`);
const booted = () => waitFor('the page to boot', () => inPage(`() => !!(window.__treeView && window.app && window.app.state && window.app.initExport && document.getElementById('btn-scan'))`));

before(async () => {
  program = await openPrivateWindow({
    settings: { tips_dismissed: true },
    prepare: async (home) => {
      ({ root, env } = home);
      downloads = path.join(root, 'Downloads');
      fixture = path.join(root, 'fixture');
      const made = [];
      for (const folder of FOLDERS) {
        await mkdir(path.join(fixture, folder), { recursive: true });
        for (let i = 0; i < PER_FOLDER; i++) made.push(writeFile(path.join(fixture, folder, `f${i}.dat`), 'x'.repeat(i % 7)));
      }
      for (const name of ODD_NAMES) made.push(writeFile(path.join(fixture, name), 'odd'));
      await Promise.all(made);
      nodeCount = 1 + FOLDERS.length * (1 + PER_FOLDER) + ODD_NAMES.length;
    },
  });
  ({ driver, session } = program);
  await booted();
});

after(() => program?.close());

// The one finished file whose name matches, once it is there under its final name.
async function savedFile(pattern, seen) {
  return waitFor(`a file like ${pattern} in Downloads`, async () => {
    const names = (await readdir(downloads).catch(() => [])).filter((n) => pattern.test(n) && !seen.has(n));
    return names.length === 1 && names[0];
  }, 30000);
}

async function exportAs(format, seen, pattern) {
  await session.findElement(By.id('btn-export')).click();
  const select = await waitFor('the Export dialog', () => session.findElement(By.id('exp-format')));
  await select.findElement(By.css(`option[value="${format}"]`)).click();
  await session.findElement(By.id('exp-ok')).click();
  const name = await savedFile(pattern, seen);
  seen.add(name);
  await waitFor('the status line', async () => {
    const status = await inPage(`() => document.getElementById('tree-status').textContent`);
    if (status !== `Exported as ${format}`) throw new Error(`status "${status}"`);
    return true;
  }, 10000);
  return readFile(path.join(downloads, name), 'utf8');
}

test('a scan of several chunks exports whole as CSV, JSON and HTML into Downloads', async () => {
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(fixture);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan to end with a result', async () => (await scanIdle()) && inPage(`() => window.__loader.totalNodes`));
  const info = await inPage(`() => ({ total: window.__loader.totalNodes, chunks: window.__loader.totalChunks, held: window.__loader.loadedChunks.size })`);
  assert.equal(info.total, nodeCount);
  assert.equal(info.chunks, Math.ceil(nodeCount / CHUNK_SIZE));
  assert.ok(info.held < info.chunks, 'the page does not hold the whole scan yet');

  const seen = new Set();
  const csv = await exportAs('CSV', seen, /^vantorel-export-\d+\.csv$/);
  assert.ok(csv.startsWith('Path,Size,File Count,Dir Count,Type\n' + fixture + ','));
  assert.equal(csv.match(/,(File|Directory)\n/g).length, nodeCount);
  // CSV lines may hold a quoted line feed: split on the type at each line's end.
  const lines = csv.slice(csv.indexOf('\n') + 1).split(/(?<=,(?:File|Directory))\n/);
  const lineOf = (name) => lines.find((l) => l.includes(name));
  assert.equal(lineOf('a,b.txt'), `"${fixture}/a,b.txt",3,1,0,File`);
  assert.equal(lineOf('say ""hi"".txt'), `"${fixture}/say ""hi"".txt",3,1,0,File`);
  assert.equal(lineOf('line\nfeed.txt'), `"${fixture}/line\nfeed.txt",3,1,0,File`);
  assert.equal(lineOf('gämma/f6999.dat'), `${fixture}/gämma/f6999.dat,6,1,0,File`);

  const doc = JSON.parse(await exportAs('JSON', seen, /^vantorel-export-\d+\.json$/));
  assert.deepEqual(Object.keys(doc), ['export_time', 'scan_path', 'stats', 'nodes']);
  assert.equal(doc.scan_path, fixture);
  assert.equal(doc.nodes.length, nodeCount);
  assert.ok(doc.nodes.every((n, i) => n && n.index === i));
  assert.ok(doc.nodes.some((n) => n.name === '<b>bold.html'));

  const html = await exportAs('HTML', seen, /^vantorel-report-\d+\.html$/);
  assert.ok(html.startsWith('<!DOCTYPE html>'));
  assert.ok(html.includes(`<p>Path: ${fixture}</p>`));
  assert.equal((html.match(/<tr><td>/g) || []).length, 500);
  assert.ok(!html.includes('<b>bold'), 'names are escaped');
  assert.ok(!(await readdir(downloads)).some((n) => n.endsWith('.part')), 'no temporary file is left');
});

test('the history lists the scanned folder after a reload; the About tabs switch', async () => {
  await session.navigate().refresh();
  await booted();
  const row = await waitFor('the history row', () => inPage(`(p) => {
    const r = [...document.querySelectorAll('#start-history .history-item')].find((x) => x.dataset.path === p);
    return r && r.querySelector('.history-path').textContent;
  }`, fixture));
  assert.equal(row, fixture);
  await session.findElement(By.id('welcome-about-btn')).click();
  await waitFor('the About box', () => session.findElement(By.id('about-overlay')).isDisplayed());
  await session.findElement(By.css('.about-tab[data-tab="changelog"]')).click();
  await waitFor('the changelog tab', () => session.findElement(By.id('about-tab-changelog')).isDisplayed(), 5000);
  assert.equal(await session.findElement(By.id('about-tab-about')).isDisplayed(), false);
  await session.findElement(By.css('.about-tab[data-tab="credits"]')).click();
  await waitFor('the credits tab', () => session.findElement(By.id('about-tab-credits')).isDisplayed(), 5000);
  assert.equal(await session.findElement(By.id('about-tab-changelog')).isDisplayed(), false);
  await session.findElement(By.id('btn-about-close')).click();
  await waitFor('the About box to close', async () => !(await session.findElement(By.id('about-overlay')).isDisplayed()), 5000);
});
