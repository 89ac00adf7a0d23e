// End to end: the window's first seconds with a folder given on the command
// line, as the screen shows them (each test opens its own window). The
// shell's stand-in, painted in the page's colours, gives way to the page's
// progress card: never a frame of the other theme, and never the stand-in's
// label and bar drawn over the card.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { here, privateHome, waitFor, inPageValue, openWindow, closeWindow, makeBusyTree } from './harness.mjs';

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
  return {
    ready: () => waitFor('the screen sampler', () => out.startsWith('ready') || (out.startsWith('refused') && Promise.reject(new Error(out)))),
    // No window on those points (an earlier test's may take a moment to go).
    blank: () => waitFor('an empty screen', () => {
      if (/\n[0-9]+ (000000 ?)+\n$/.test(out)) return true;
      throw new Error(JSON.stringify(out.slice(-120)));
    }),
    since: performance.now(),
    stop: async () => {
      proc.stdin.end();
      await ended;
      return out.split('\n').slice(1).filter(Boolean).map((line) => {
        const [t, ...colours] = line.split(' ');
        return { t: Number(t), colours: colours.map((c) => [0, 2, 4].map((i) => parseInt(c.slice(i, i + 2), 16))) };
      });
    },
  };
}

const light = ([r, g, b]) => 0.299 * r + 0.587 * g + 0.114 * b;
const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 2);

for (const theme of ['dark', 'light']) {
  test(`(${theme}) the stand-in hands over to the page's card in the page's colours, and is gone once the card shows`, async () => {
    const own = await privateHome({
      settings: { theme, tips_dismissed: true, language: 'en' },
      prepare: ({ root }) => makeBusyTree(path.join(root, 'busy'), 6000),
    });
    const folder = path.join(own.root, 'busy');
    const points = [...BACKDROP, CARD, ...BAR_LINE, BUTTON];
    const sampler = startSampler(points);
    let opened = {};
    let samples = [];
    let cut = 0;
    try {
      await sampler.ready();
      await sampler.blank();
      opened = await openWindow(own.env, { args: [folder], scriptMs: 30000 });
      // Up to the result: what follows it is another screen.
      await waitFor('the result\'s rows', () => inPageValue(opened.session,
        `() => document.querySelectorAll('#tree-scroll .tree-row[data-index]').length > 0`), 60000, 20);
      cut = performance.now() - sampler.since - 500;
    } finally {
      samples = await sampler.stop();
      await closeWindow({ ...opened, env: own.env, root: own.root });
    }
    const at = (s, k) => s.colours[k];
    const mapped = samples.findIndex((s) => !same(at(s, 0), [0, 0, 0]));
    assert.ok(mapped >= 0, 'the window showed');
    const shown = samples.slice(mapped).filter((s) => s.t < cut);
    const card = shown.filter((s) => !same(at(s, points.length - 1), at(s, 0)));
    assert.ok(card.length > 0, 'the progress card showed before the result: ' + JSON.stringify(shown.slice(-3)));
    for (const s of shown) {
      for (let k = 0; k < BACKDROP.length; k++) {
        const v = light(at(s, k));
        assert.ok(theme === 'dark' ? v < 60 : v > 200, `${theme}: a frame of the other theme at ${s.t} ms: ${JSON.stringify(s.colours)}`);
      }
    }
    for (const s of card) {
      for (let k = 0; k < BAR_LINE.length; k++) {
        const p = BACKDROP.length + 1 + k;
        assert.ok(same(at(s, p), at(s, BACKDROP.length)), `the stand-in's bar over the card at ${s.t} ms: ${JSON.stringify(s.colours)}`);
      }
    }
  });
}
