// Runs with the sanitizer build too: the shell's stand-in window, painted before the page.
// End to end: the window's first seconds with a folder given on the command
// line, as the screen shows them (each test opens its own window). The
// shell's stand-in, painted in the page's colours, gives way to the page's
// progress card: never a frame of the other theme, and never the stand-in's
// label and bar drawn over the card. The walk is held at one folder until
// the card is on screen, so the card shows on a fast machine as on a slow
// one, and nothing here hangs on which of the two is quicker to start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { here, privateHome, waitFor, inPageValue, openWindow, closeWindow, makeBusyTree, holdOpening } from './harness.mjs';

const SAMPLER = path.join(here, 'screen_sampler.py');
// Points of the 1280×780 window at the screen's corner: the backdrop beside
// the card, the card's own background beside and on the stand-in's bar line,
// and the card's Cancel button.
const BACKDROP = [[100, 300], [1180, 300], [640, 700]];
const CARD = [450, 416];
const BAR_LINE = [[520, 416], [560, 416], [720, 416], [760, 416]];
const BUTTON = [610, 540];

function startSampler(points) {
  const proc = spawn('python3', [SAMPLER, ...points.map((p) => p.join(','))], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  proc.stdout.setEncoding('utf8');
  proc.stdout.on('data', (chunk) => { out += chunk; });
  const ended = new Promise((resolve) => proc.on('exit', resolve));
  // Each whole line after "ready": the time and the colour of every point.
  const samples = () => out.split('\n').slice(1, -1).map((line) => {
    const [t, ...colours] = line.split(' ');
    return { t: Number(t), colours: colours.map((c) => [0, 2, 4].map((i) => parseInt(c.slice(i, i + 2), 16))) };
  });
  return {
    ready: () => waitFor('the screen sampler', () => out.startsWith('ready') || (out.startsWith('refused') && Promise.reject(new Error(out)))),
    // No window on those points (an earlier test's may take a moment to go).
    blank: () => waitFor('an empty screen', () => {
      if (/\n[0-9]+ (000000 ?)+\n$/.test(out)) return true;
      throw new Error(JSON.stringify(out.slice(-120)));
    }),
    samples,
    stop: async () => {
      proc.stdin.end();
      await ended;
      return samples();
    },
  };
}

const light = ([r, g, b]) => 0.299 * r + 0.587 * g + 0.114 * b;
const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 2);

// Whether a sample shows the card (its Cancel button differs from the
// backdrop), and whether the stand-in's bar line is gone from it (the card's
// own background there).
const showsCard = (s) => !same(s.colours[s.colours.length - 1], s.colours[0]);
const barGone = (s) => BAR_LINE.every((_, k) => same(s.colours[BACKDROP.length + 1 + k], s.colours[BACKDROP.length]));

for (const theme of ['dark', 'light']) {
  test(`(${theme}) the stand-in hands over to the page's card in the page's colours, and is gone once the card shows`, async (t) => {
    const own = await privateHome({
      settings: { theme, tips_dismissed: true, language: 'en' },
      prepare: ({ root }) => makeBusyTree(path.join(root, 'busy'), 400),
    });
    const folder = path.join(own.root, 'busy');
    // The scan cannot end while the gate holds one of its folders: every
    // frame up to the release came before the result, however quick the
    // walk and however slow the window's start.
    const gate = await holdOpening(path.join(folder, 'g7', 'd7'));
    if (gate.refused) {
      await closeWindow({ env: own.env, root: own.root });
      return t.skip(gate.refused);
    }
    const points = [...BACKDROP, CARD, ...BAR_LINE, BUTTON];
    const sampler = startSampler(points);
    let opened = {};
    let samples = [];
    let held = 0;
    try {
      await sampler.ready();
      await sampler.blank();
      opened = await openWindow(own.env, { args: [folder], scriptMs: 30000 });
      // The screen as it is now (the newest sample) shows the card the page
      // has up, with no stand-in left over it.
      await waitFor('the progress card on screen and the stand-in gone while the scan is held', async () => {
        const now = sampler.samples().at(-1);
        return !!now && showsCard(now) && barGone(now) && inPageValue(opened.session, `() => {
          const card = document.getElementById('progress-overlay');
          return !!card && getComputedStyle(card).display !== 'none';
        }`);
      }, 60000, 20);
      held = sampler.samples().length;
      assert.equal(await inPageValue(opened.session, `() => document.querySelectorAll('#tree-scroll .tree-row[data-index]').length`), 0,
        'the result waits for the held folder');
      gate.release();
      // The held scan goes on to its result once let go.
      await waitFor('the result\'s rows', () => inPageValue(opened.session,
        `() => document.querySelectorAll('#tree-scroll .tree-row[data-index]').length > 0`), 60000, 20);
    } finally {
      gate.close();
      samples = await sampler.stop();
      await closeWindow({ ...opened, env: own.env, root: own.root });
    }
    const at = (s, k) => s.colours[k];
    const mapped = samples.findIndex((s) => !same(at(s, 0), [0, 0, 0]));
    assert.ok(mapped >= 0 && mapped < held, 'the window showed');
    const shown = samples.slice(mapped, held);
    const card = shown.filter(showsCard);
    for (const s of shown) {
      for (let k = 0; k < BACKDROP.length; k++) {
        const v = light(at(s, k));
        assert.ok(theme === 'dark' ? v < 60 : v > 200, `${theme}: a frame of the other theme at ${s.t} ms: ${JSON.stringify(s.colours)}`);
      }
    }
    for (const s of card) {
      assert.ok(barGone(s), `the stand-in's bar over the card at ${s.t} ms: ${JSON.stringify(s.colours)}`);
    }
  });
}
