// Drives the real window through WebKitWebDriver (like the end-to-end
// tests): scans the folder given as argument, then measures in the page
//  - open: from the galaxy mode button's click to the view's first drawn
//    frame of the scene, for the first opening (the scripts are loaded then)
//    and for a second one after going back to the pie chart;
//  - orbit: the script time of each frame's work (the view's own ring of
//    recent frames) while synthetic drags orbit the camera for 300 frames at
//    quality "high" with the adaptive quality off, first with the scene as
//    loaded, then with the largest folder planet burst open;
//  - steps: one more orbit (burst open) with the drawing steps wrapped in
//    timers, as milliseconds a frame for each step (the clock's grain is
//    coarse, so these are means over every call of the run).
// The display's pace (about 20 ms a frame under the virtual display) is not
// measured. Prints one line of figures. Run through bench/galaxy/run.sh.
import { By } from 'selenium-webdriver';
import { waitFor } from '../../tests/e2e/harness.mjs';
import { benchWindow } from '../page/bench-window.mjs';

const target = process.argv[2];
if (!target) {
  console.error('usage: galaxy_bench.mjs FOLDER');
  process.exit(2);
}
const FRAMES = 300;

const { session, inPage, close } = await benchWindow();
const fmt = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p / 100 * s.length))];
  return `p50 ${q(50).toFixed(2)} ms, p95 ${q(95).toFixed(2)} ms, max ${s[s.length - 1].toFixed(2)} ms (${s.length} frames)`;
};

try {
  await waitFor('the page to boot', () => inPage(`() => !!(window.__treeView && window.app && window.app.openGalaxyView)`));
  const box = await session.findElement(By.id('scan-path'));
  await box.clear();
  await box.sendKeys(target);
  await session.findElement(By.id('btn-scan')).click();
  await waitFor('the scan', () => inPage(`() => !window.app.state.isScanning && !!window.app.state.currentScanResult`), 600000, 200);

  // From the click to the first frame drawn of the loaded scene.
  const open = async () => {
    await inPage(`() => { window.__benchClick = performance.now();
      document.querySelector('.diagram-mode[data-mode="galaxy"]').click(); }`);
    await waitFor('the first frame', () => inPage(`() => !!window.__galaxyView && window.__galaxyView.perf.firstFrameAt !== null`), 60000, 20);
    return inPage(`() => window.__galaxyView.perf.firstFrameAt - window.__benchClick`);
  };
  const first = await open();
  await inPage(`() => document.querySelector('.diagram-mode[data-mode="pie"]').click()`);
  const second = await open();
  const bodies = await inPage(`() => window.__galaxyView.objects.length`);

  // Orbit by drags: a press, then one move per display frame, then a release.
  const orbit = () => inPage(`(frames) => new Promise((done) => {
    const v = window.__galaxyView;
    window.GalaxyViewConfig.visual.adaptiveQuality = false;
    v.visuals.quality = 'high';
    v.animation.cancelTransitions();
    const c = v.canvas;
    const at = (type, x) => c.dispatchEvent(new MouseEvent(type, { clientX: x, clientY: 300, button: 0, bubbles: true }));
    let x = 400;
    at('mousedown', x);
    const start = v.perf.frames.length;
    let n = 0;
    const step = () => {
      x += 6;
      at('mousemove', x);
      if (++n < frames + 2) requestAnimationFrame(step);
      else { at('mouseup', x); done(JSON.stringify(v.perf.frames.slice(-frames))); }
    };
    requestAnimationFrame(step);
  })`, FRAMES);
  const plain = JSON.parse(await orbit());
  const burst = await inPage(`async () => {
    const v = window.__galaxyView;
    const planet = v.objects.filter((o) => o.id.startsWith('planet-')).sort((a, b) => b.scale - a.scale)[0];
    await v.toggleFolder(planet);
    await new Promise((r) => setTimeout(r, 1800));
    return (planet._explodedChildren || []).length;
  }`);
  const withBurst = JSON.parse(await orbit());
  // Per drawing step: the view's and its painter's own methods wrapped in timers.
  await inPage(`() => {
    const v = window.__galaxyView;
    const spent = {}, calls = {};
    const wrap = (obj, name, label) => {
      const orig = obj[name];
      if (typeof orig !== 'function') return;
      obj[name] = function (...a) {
        const t = performance.now();
        try { return orig.apply(this, a); } finally {
          spent[label] = (spent[label] || 0) + performance.now() - t;
          calls[label] = (calls[label] || 0) + 1;
        }
      };
    };
    wrap(v, 'step', 'frame (all)');
    wrap(v, 'draw', 'draw (all)');
    wrap(v.animation, 'update', 'motion');
    wrap(v, '_updateBursts', 'bursts');
    wrap(v, '_updateVisibility', 'visibility');
    if (v.input) wrap(v.input, 'update', 'input');
    wrap(v, '_drawBody', 'bodies (all)');
    wrap(v, '_drawTitle', 'title');
    wrap(v, '_drawHover', 'hover');
    wrap(v, '_orbitLine', 'orbit lines');
    for (const [name, label] of [['paintBackdrop', 'backdrop'], ['renderStarfield', 'starfield'], ['renderDust', 'dust'],
      ['drawPlanet', 'planets'], ['drawMoon', 'moons'], ['drawStar', 'star'], ['drawNebula', 'nebulae'],
      ['drawBlackHole', 'black holes'], ['drawComet', 'comets']]) wrap(v.visuals, name, label);
    if (v.effects) for (const name of ['renderOverlay', 'compositeOverlay', 'updateAndRenderParticles']) wrap(v.effects, name, 'effects');
    window.__benchSteps = { spent, calls };
    return true;
  }`);
  await orbit();
  const table = JSON.parse(await inPage(`() => JSON.stringify(window.__benchSteps)`));
  const drawn = table.calls['draw (all)'] || 1;
  const rows = Object.keys(table.spent).sort((a, b) => table.spent[b] - table.spent[a])
    .map((k) => `${k} ${(table.spent[k] / drawn).toFixed(2)} ms (${(table.calls[k] / drawn).toFixed(1)} calls)`);
  console.log(`galaxy: ${bodies} bodies; open ${first.toFixed(0)} ms first (scripts loaded), ${second.toFixed(0)} ms again`);
  console.log(`galaxy: orbit script time ${fmt(plain)}; its last 150 frames ${fmt(plain.slice(-150))}`);
  console.log(`galaxy: orbit with a burst of ${burst} ${fmt(withBurst)}`);
  console.log(`galaxy: per frame over ${drawn} frames (burst open): ${rows.join('; ')}`);
} finally {
  await close();
}
