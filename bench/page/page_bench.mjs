// Drives the real window through WebKitWebDriver (like the end-to-end
// tests): scans the folder given as argument from the toolbar, then measures
// in the page
//  - first rows: from the "scan-complete" window event to the first display
//    frame after tree rows exist in #tree-scroll, for the first scan in a
//    fresh window and for a second scan of the same folder;
//  - scrolling: every folder of the first chunk is expanded (the list then
//    holds its most rows), and #tree-scroll is moved down a wheel step per
//    display frame until its end; the gaps between frames are the frame times.
// Prints one line of figures. Run through bench/page/run.sh.
import { By } from 'selenium-webdriver';
import { waitFor } from '../../tests/e2e/harness.mjs';
import { benchWindow } from './bench-window.mjs';

const target = process.argv[2];
if (!target) {
  console.error('usage: page_bench.mjs FOLDER');
  process.exit(2);
}
const STEP_PX = 120;  // one wheel notch; larger when the list is long

const { session, inPage, close } = await benchWindow();

const pct = (xs, p) => xs[Math.min(xs.length - 1, Math.floor(p / 100 * xs.length))];

try {
  await waitFor('the page to boot', () => inPage(`() => !!(window.__treeView && window.app && window.app.state)`));
  // The first-rows clock runs in the page: it starts at the event and stops
  // at the first frame that follows rows in the list.
  const scanOnce = async () => {
    await inPage(`() => {
      const b = window.__bench = {};
      window.addEventListener('scan-complete', () => {
        b.complete = performance.now();
        const look = () => {
          if (document.querySelector('#tree-scroll .tree-row')) {
            requestAnimationFrame(() => { b.firstRows = performance.now(); });
          } else requestAnimationFrame(look);
        };
        look();
      }, { once: true });
    }`);
    const box = await session.findElement(By.id('scan-path'));
    // The boot fills the box with the home folder.
    await box.clear();
    await box.sendKeys(target);
    const scanStart = Date.now();
    await session.findElement(By.id('btn-scan')).click();
    await waitFor('the scan and the first rows', () => inPage(`() => window.__bench.firstRows !== undefined
      && !window.app.state.isScanning`), 600000, 200);
    const wall = (Date.now() - scanStart) / 1000;
    const ms = await inPage(`() => window.__bench.firstRows - window.__bench.complete`);
    return { wall, ms };
  };
  // The first scan in a fresh window pays once for what the page draws for
  // the first time (fonts, images, canvases); the second scan of the same
  // folder shows the cost of the result itself.
  const first = await scanOnce();
  const again = await scanOnce();
  const nodes = await inPage(`() => window.app.state.currentScanResult.root_info.total_nodes`);

  const rows = await inPage(`async () => {
    const tv = window.__treeView;
    const loader = tv.loader;
    const end = Math.min(loader.totalNodes, 10000);
    for (let i = 0; i < end; i++) {
      const n = loader.getNode(i);
      if (n && n.node_type === 0) tv.expanded.add(i);
    }
    await tv.rebuild();
    return tv.visibleNodes.length;
  }`);

  // The display's own pace with nothing to do, to read the scroll figures against.
  const idle = await inPage(`() => new Promise((resolve) => {
    const gaps = [];
    let last = 0;
    const tick = (t) => {
      if (last) gaps.push(t - last);
      last = t;
      if (gaps.length >= 60) resolve(gaps.sort((a, b) => a - b)[30]);
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  })`);
  const frames = await inPage(`(step) => new Promise((resolve) => {
    const el = document.getElementById('tree-scroll');
    el.scrollTop = 0;
    // At most about 300 frames to the end, so a slow display cannot outlast
    // the driver's wait for this script.
    step = Math.max(step, Math.ceil((el.scrollHeight - el.clientHeight) / 300));
    const gaps = [];
    let last = 0;
    const tick = (t) => {
      if (last) gaps.push(t - last);
      last = t;
      if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) {
        resolve({ gaps, height: el.scrollHeight, dom: el.querySelectorAll('.tree-row').length });
        return;
      }
      el.scrollTop += step;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  })`, STEP_PX);
  const gaps = frames.gaps.slice().sort((a, b) => a - b);
  const mean = gaps.reduce((s, x) => s + x, 0) / gaps.length;
  const over = gaps.filter((g) => g > 16.7).length;
  console.log(`nodes=${nodes} scan_wall_s=${first.wall.toFixed(1)} first_rows_ms=${first.ms.toFixed(1)} `
    + `second_scan_first_rows_ms=${again.ms.toFixed(1)} `
    + `rows=${rows} scroll_px=${frames.height} frames=${gaps.length} rows_in_dom=${frames.dom} `
    + `frame_ms_mean=${mean.toFixed(2)} p50=${pct(gaps, 50).toFixed(2)} p95=${pct(gaps, 95).toFixed(2)} `
    + `p99=${pct(gaps, 99).toFixed(2)} max=${gaps[gaps.length - 1].toFixed(2)} over_16.7ms=${over} idle_frame_ms_p50=${idle.toFixed(2)}`);
} finally {
  await close();
}
