// Drives the real window through WebKitWebDriver and measures two goals in
// the page:
//  - click to first rows: from the Scan button's click to the first display
//    frame after the scanned folder's rows are in the list, for a folder of
//    10,000 files (argument 1), three scans in one window;
//  - opening a huge folder: a click on the toggle of the only child of
//    argument 2 (a folder of 500,000 files) until the first frame after its
//    rows show, with the longest gap between display frames from the click
//    until half a second after the rows, twice (a fresh scan before each).
// Prints the figures. Run through bench/page/goals.sh.
import { waitFor } from '../../tests/e2e/harness.mjs';
import { benchWindow } from './bench-window.mjs';

const [small, huge] = process.argv.slice(2);
if (!small || !huge) {
  console.error('usage: goals_bench.mjs FOLDER_OF_10000 FOLDER_HOLDING_ONE_HUGE_FOLDER');
  process.exit(2);
}

const { inPage, close } = await benchWindow();

// Scans `folder` by a click in the page; resolves with the milliseconds from
// the click to the first frame after rows of the new result are listed.
const clickToRows = (folder) => inPage(`(folder) => new Promise((resolve) => {
  const box = document.getElementById('scan-path');
  const btn = document.getElementById('btn-scan');
  box.value = folder;
  let t0 = 0;
  let started = false;
  const look = () => {
    const state = window.app.state;
    if (state.isScanning) started = true;
    const rows = document.querySelectorAll('#tree-scroll .tree-row[data-index]');
    if (started && !state.isScanning && rows.length > 1) {
      // What each row shows as its icon in that frame: the shell's (painted) or a stand-in text.
      const icons = [...rows].map((r) => { const i = r.querySelector('.icon'); return i && i.querySelector('canvas, img') ? 'shell' : 'text:' + (i ? i.textContent : ''); });
      requestAnimationFrame(() => resolve({ ms: performance.now() - t0, icons }));
    } else requestAnimationFrame(look);
  };
  t0 = performance.now();
  btn.click();
  look();
})`, folder);

async function waitIdle() {
  await waitFor('the scan to end', () => inPage(`() => !window.app.state.isScanning`), 600000, 100);
}

try {
  await waitFor('the Scan button', () => inPage(`() => !!(window.__treeView && window.app && window.app.state
    && !document.getElementById('btn-scan').disabled)`), 60000, 50);
  // As a user's first click comes a moment after the window shows: the
  // icons the page asks for once it has booted are in.
  await waitFor('the start-up icons', () => inPage(`() => window.__ICON_CACHE__.cache.has('__folder__') && window.__ICON_CACHE__.pending.size === 0`), 60000, 50);
  const first = [];
  const changed = [];
  for (let k = 0; k < 3; k++) {
    const r = await clickToRows(small);
    first.push(r.ms);
    await waitIdle();
    // One step: the rows of that first frame kept their icons once every icon asked for was in.
    const later = await waitFor('the icons to settle', () => inPage(`() => window.__ICON_CACHE__.pending.size ? null
      : [...document.querySelectorAll('#tree-scroll .tree-row[data-index]')].map((r) => { const i = r.querySelector('.icon'); return i && i.querySelector('canvas, img') ? 'shell' : 'text:' + (i ? i.textContent : ''); })`), 60000, 50);
    changed.push(r.icons.filter((icon, i) => later[i] !== undefined && later[i] !== icon).length + ' of ' + r.icons.length);
  }
  const shown = await inPage(`() => window.__treeView.visibleNodes.length`);

  const opens = [];
  for (let k = 0; k < 2; k++) {
    await clickToRows(huge);
    await waitIdle();
    opens.push(await inPage(`() => new Promise((resolve) => {
      const tv = window.__treeView;
      const big = tv.visibleNodes.find((i) => i !== 0);
      const row = document.querySelector('#tree-scroll .tree-row[data-index="' + big + '"]');
      const frames = [];
      let shownAt = null;
      const t0 = performance.now();
      const tick = (t) => {
        frames.push(t);
        if (shownAt === null && tv.visibleNodes.length > 2 && document.querySelector('#tree-scroll .tree-row[data-index="' + tv.visibleNodes[2] + '"]')) {
          shownAt = t;
        }
        if (shownAt !== null && t - shownAt > 500) {
          let gap = 0;
          for (let i = 1; i < frames.length; i++) gap = Math.max(gap, frames[i] - frames[i - 1]);
          gap = Math.max(gap, frames[0] - t0);
          resolve({ rows: shownAt - t0, maxGap: gap, listed: tv.visibleNodes.length, hidden: tv.hiddenCount,
            children: window.__loader.getNode(big).file_count });
        } else requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      row.querySelector('.toggle').click();
    })`));
  }
  const idle = await inPage(`() => new Promise((resolve) => {
    const ts = [];
    const tick = (t) => { ts.push(t); if (ts.length < 61) requestAnimationFrame(tick); else {
      const gaps = ts.slice(1).map((x, i) => x - ts[i]).sort((a, b) => a - b); resolve(gaps[30]); } };
    requestAnimationFrame(tick);
  })`);
  console.log(`click to first rows, ${small} (${shown} rows listed): ${first.map((ms) => ms.toFixed(0)).join(', ')} ms`);
  console.log(`rows whose icon changed after their first frame: ${changed.join(', ')}`);
  for (const o of opens) {
    console.log(`open a folder of ${o.children} files: rows after ${o.rows.toFixed(0)} ms, longest frame gap ${o.maxGap.toFixed(0)} ms, `
      + `${o.listed} rows listed, ${o.hidden} not shown`);
  }
  console.log(`idle frame (median): ${idle.toFixed(1)} ms`);
} finally {
  await close();
}
