// Drives the real window through WebKitWebDriver and the keyboard through
// xdotool: scans the folder given as argument (a flat folder of files),
// picks its first row and measures in the page
//  - a lone Down: from the key's press (the event's time stamp) to the
//    first display frame that shows the next row selected, in milliseconds
//    and in frames, for 20 presses 250 ms apart;
//  - a held Down: 50 presses 33 ms apart (a keyboard's repeat); how many
//    rows the selection moved and how long after the last press it still
//    moved;
//  - idle frame: the median gap of 60 frames with nothing to draw.
// Prints one line of figures. Run through bench/page/keys.sh.
import { By } from 'selenium-webdriver';
import { waitFor, xdotool } from '../../tests/e2e/harness.mjs';
import { benchWindow } from './bench-window.mjs';

const target = process.argv[2];
if (!target) {
  console.error('usage: keys_bench.mjs FOLDER');
  process.exit(2);
}
const LONE = 20;
const HELD = 50;
const REPEAT_MS = 33;

const { session, inPage, close } = await benchWindow();
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(p / 100 * xs.length))];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

try {
  await waitFor('the page to boot', () => inPage(`() => !!(window.__treeView && window.app && window.app.state)`));
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(target);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the rows', () => inPage(`() => !window.app.state.isScanning && window.__treeView.visibleNodes.length > ${HELD + LONE + 2}`), 120000, 200);
  const pick = async () => {
    await (await session.findElement(By.css('#tree-scroll .tree-row[data-index="0"]'))).click();
    await waitFor('the first row selected', () => inPage(`() => window.__treeView.selectedIndex === 0`));
  };
  await pick();
  const win = (await xdotool('search', '--onlyvisible', '--name', 'Vantorel')).split('\n')[0];
  await xdotool('windowfocus', '--sync', win);
  // Per frame: its time and the list position drawn selected; per Down: its press time.
  await inPage(`() => {
    const b = window.__bench = { frames: [], keys: [] };
    const tv = window.__treeView;
    document.addEventListener('keydown', (e) => { if (e.key === 'ArrowDown') b.keys.push(e.timeStamp); }, true);
    const tick = (ts) => {
      const row = document.querySelector('#tree-scroll .tree-row.selected');
      b.frames.push([ts, row ? tv.items.indexOf(Number(row.dataset.index)) : -1]);
      if (b.frames.length < 20000) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }`);
  await sleep(1500);
  const idle = await inPage(`() => window.__bench.frames.slice(-61).map((f, i, a) => (i ? f[0] - a[i - 1][0] : null)).slice(1)`);
  for (let k = 0; k < LONE; k++) {
    await xdotool('key', 'Down');
    await sleep(250);
  }
  const lone = await inPage(`(n) => {
    const b = window.__bench;
    return b.keys.slice(-n).map((at, k) => {
      const i = b.frames.findIndex((f) => f[1] === k + 1 && f[0] >= at);
      const before = b.frames.filter((f) => f[0] < at).length;
      return i < 0 ? null : [b.frames[i][0] - at, i + 1 - before];
    });
  }`, LONE);
  await pick();
  await inPage(`() => { window.__bench.moves = []; let last = -1;
    const look = () => { const f = window.__bench.frames.at(-1); if (f && f[1] !== last) { last = f[1]; window.__bench.moves.push([f[1], performance.timeOrigin + performance.now()]); }
      if (window.__bench.moves.length < 10000) requestAnimationFrame(look); };
    requestAnimationFrame(look); }`);
  await xdotool('key', '--delay', String(REPEAT_MS), ...Array(HELD).fill('Down'));
  const released = Date.now();
  await sleep(6000);
  const moves = await inPage(`() => window.__bench.moves`);
  const last = moves.at(-1);
  const ms = lone.filter(Boolean).map((x) => x[0]);
  const frames = lone.filter(Boolean).map((x) => x[1]);
  console.log([
    `lone Down to paint ms p50 ${pct(ms, 50).toFixed(0)} max ${Math.max(...ms).toFixed(0)}`,
    `frames p50 ${pct(frames, 50)} max ${Math.max(...frames)}`,
    `held ${HELD} keys: moved ${last[0]} rows, last move ${Math.round(last[1] - released)} ms after release`,
    `idle frame p50 ${pct(idle, 50).toFixed(1)} ms`,
  ].join('; '));
} finally {
  await close();
}
