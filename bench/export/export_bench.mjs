// Drives the real window through WebKitWebDriver (like the end-to-end
// tests): scans the folder given as argument, then for CSV, JSON and HTML
// opens the Export dialog, clicks "exp-ok" and measures
//  - the time from the click to the file under its final name in Downloads;
//  - the longest gap between display frames in the page meanwhile, and how
//    many gaps were over 200 ms;
//  - the peak resident memory of the page's web process meanwhile (sampled
//    from /proc every 25 ms; WebKit has no performance.memory);
//  - the file's size against the size of the text the page built.
// Prints one line per format. Run through bench/export/run.sh.
import { readdir, readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitFor } from '../../tests/e2e/harness.mjs';
import { benchWindow } from '../page/bench-window.mjs';

const target = process.argv[2];
if (!target) {
  console.error('usage: export_bench.mjs FOLDER');
  process.exit(2);
}

const { root, session, inPage, close } = await benchWindow();
const downloads = path.join(root, 'Downloads');

// The web processes that belong to this run: their environment names our private home.
async function webProcesses() {
  const pids = [];
  for (const pid of await readdir('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const comm = (await readFile(`/proc/${pid}/comm`, 'utf8')).trim();
      if (!comm.startsWith('WebKitWebProces')) continue;
      const environ = await readFile(`/proc/${pid}/environ`, 'utf8');
      if (environ.split('\0').includes(`HOME=${root}`)) pids.push(pid);
    } catch { /* gone or not ours */ }
  }
  return pids;
}
async function rssKiB(pids) {
  let sum = 0;
  for (const pid of pids) {
    try {
      const m = (await readFile(`/proc/${pid}/status`, 'utf8')).match(/^VmRSS:\s+(\d+)/m);
      if (m) sum += Number(m[1]);
    } catch { /* gone */ }
  }
  return sum;
}

try {
  await waitFor('the page to boot', () => inPage(`() => !!(window.__treeView && window.app && window.app.initExport)`));
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(target);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan', () => inPage(`() => !window.app.state.isScanning && window.__loader.totalNodes > 0`), 600000, 200);
  const nodes = await inPage(`() => window.__loader.totalNodes`);
  // The page draws the scan's views for a moment after it ends: the
  // exports start once it has drawn steadily for a second.
  await inPage(`() => new Promise((done) => {
    let last = 0;
    let steady = 0;
    const tick = (t) => {
      if (last) steady = t - last > 100 ? 0 : steady + (t - last);
      last = t;
      if (steady >= 1000) done(); else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  })`);
  const pids = await webProcesses();
  // Records the size of every blob the page hands over, and when the work's
  // phases end (page clock, from the click on exp-ok): the last chunk
  // loaded, the text built (the Blob made from it), the Blob made, its
  // address handed over.
  await inPage(`() => {
    const p = window.__phases = {};
    const now = () => performance.now();
    document.addEventListener('click', (e) => { if (e.target && e.target.id === 'exp-ok') { for (const k of Object.keys(p)) delete p[k]; p.click = now(); } }, true);
    const loader = window.__loader;
    const load = loader.loadChunk.bind(loader);
    loader.loadChunk = async (c) => { try { return await load(c); } finally { p.chunks = now(); } };
    const RealBlob = window.Blob;
    window.Blob = function (parts, opts) { p.built = now(); const b = new RealBlob(parts, opts); p.blob = now(); return b; };
    window.Blob.prototype = RealBlob.prototype;
    const real = URL.createObjectURL.bind(URL);
    window.__blobSizes = [];
    URL.createObjectURL = (b) => { const u = real(b); p.url = now(); window.__blobSizes.push(b.size); return u; };
  }`);
  const seen = new Set();
  // One small export first, not measured: the virtual display draws with a
  // software GL whose first use of the dialog's progress line compiles its
  // shaders for close to a second, which is the machine's, not the export's.
  if (process.env.VT_BENCH_COLD !== '1') {
    await session.findElement(By.id('btn-export')).click();
    await waitFor('the Export dialog', () => session.findElement(By.id('exp-format')));
    await session.findElement(By.css('#exp-format option[value="CSV"]')).click();
    const rows = await session.findElement(By.id('exp-rows'));
    await rows.clear();
    await rows.sendKeys('30000');
    await session.findElement(By.id('exp-ok')).click();
    const warm = await waitFor('the warm-up file', async () => (await readdir(downloads).catch(() => [])).find((n) => n.endsWith('.csv')), 60000, 20);
    seen.add(warm);
    await waitFor('the dialog to close', async () => (await session.findElements(By.id('export-dialog'))).length === 0);
  }
  const formats = (process.env.VT_BENCH_FORMATS || 'CSV,JSON,HTML').split(',');
  for (const format of formats) {
    // Each export starts from the first chunk only, as the scan flow leaves
    // the loader after a scan.
    await inPage(`async () => {
      const l = window.__loader;
      l.prepare(l.totalNodes, l.totalChunks, l.scanId, l.rootPath);
      await l.loadChunk(0);
    }`);
    await session.findElement(By.id('btn-export')).click();
    const select = await waitFor('the Export dialog', () => session.findElement(By.id('exp-format')));
    await select.findElement(By.css(`option[value="${format}"]`)).click();
    await inPage(`() => {
      const f = window.__frames = { max: 0, over200: 0, last: 0, on: true, long: [] };
      const tick = (t) => {
        if (f.last) {
          const g = t - f.last;
          f.max = Math.max(f.max, g);
          if (g > 200) { f.over200++; f.long.push(Math.round(f.last - window.__phases.click) + '+' + Math.round(g)); }
        }
        f.last = t;
        if (f.on) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    }`);
    const base = await rssKiB(pids);
    let peak = base;
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        peak = Math.max(peak, await rssKiB(pids));
        await new Promise((r) => setTimeout(r, 25));
      }
    })();
    const ext = format === 'HTML' ? 'html' : format.toLowerCase();
    const pattern = new RegExp(`^vantorel-(export|report)-\\d+\\.${ext}$`);
    const start = Date.now();
    await session.findElement(By.id('exp-ok')).click();
    const name = await waitFor(`the ${format} file`, async () => {
      const names = (await readdir(downloads).catch(() => [])).filter((n) => pattern.test(n) && !seen.has(n));
      return names[0];
    }, 600000, 10);
    const ms = Date.now() - start;
    sampling = false;
    await sampler;
    seen.add(name);
    const frames = await inPage(`() => { window.__frames.on = false; return window.__frames; }`);
    const size = (await stat(path.join(downloads, name))).size;
    const built = await inPage(`() => window.__blobSizes[window.__blobSizes.length - 1]`);
    const ph = await inPage(`() => { const p = window.__phases; const d = (k) => (p[k] === undefined ? -1 : Math.round(p[k] - p.click)); return { chunks: d('chunks'), built: d('built'), blob: d('blob'), url: d('url') }; }`);
    console.log(`format=${format} nodes=${nodes} click_to_file_ms=${ms} bytes=${size} built_bytes=${built} `
      + `same_size=${size === built} chunks_loaded_ms=${ph.chunks} text_built_ms=${ph.built} blob_made_ms=${ph.blob} `
      + `handed_over_ms=${ph.url} frame_gap_max_ms=${frames.max.toFixed(1)} gaps_over_200ms=${frames.over200} `
      + `web_rss_before_mib=${(base / 1024).toFixed(1)} web_rss_peak_mib=${(peak / 1024).toFixed(1)}`);
    // Where the long gaps fell: start (ms after the click) + length.
    if (frames.long.length) console.log(`  long gaps: ${frames.long.join(' ')}`);
  }
} finally {
  await close();
}
