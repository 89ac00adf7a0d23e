// The launch benchmark's page marks: sent only when the shell asked for them,
// each with the page's own instant on the wall clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { launchMark, launchMarkDrawn, useLaunchMarks } from '../../../frontend/js/host/launch-marks.js';

function page(flag) {
  const win = new JSDOM('<!doctype html><body></body>', { pretendToBeVisual: true }).window;
  const calls = [];
  win.__VANTOREL__ = { invoke: (cmd, args) => { calls.push([cmd, args]); return Promise.resolve(true); } };
  useLaunchMarks(flag);
  return { win, calls };
}

test('a mark goes to the shell only when the shell\'s note is exactly true', () => {
  for (const [flag, sent] of [[undefined, 0], [false, 0], ['true', 0], [1, 0], [true, 1]]) {
    const { win, calls } = page(flag);
    // The page's own clock: its origin on the wall clock and the time since.
    Object.defineProperty(win, 'performance', { value: { timeOrigin: 1_700_000_000_000, now: () => 1234.5 }, configurable: true });
    launchMark(win, 'page-script');
    assert.equal(calls.length, sent, `flag ${String(flag)}`);
    if (sent) {
      const [cmd, args] = calls[0];
      assert.equal(cmd, 'plugin:bench|mark');
      assert.equal(args.name, 'page-script');
      // The page's instant, on the wall clock (timeOrigin + now).
      assert.equal(args.at, 1_700_000_001_234.5);
    }
    win.close();
  }
});

test('a drawn mark waits for two frames, and none is asked for without the flag', async () => {
  const { win, calls } = page(true);
  let frames = 0;
  const raf = win.requestAnimationFrame.bind(win);
  win.requestAnimationFrame = (fn) => raf(() => { frames += 1; fn(); });
  launchMarkDrawn(win, 'tree-drawn');
  assert.equal(calls.length, 0);
  await new Promise((resolve) => { const poll = () => (calls.length ? resolve() : win.setTimeout(poll, 5)); poll(); });
  assert.equal(frames, 2);
  assert.equal(calls[0][1].name, 'tree-drawn');
  win.close();
  const quiet = page();
  let asked = 0;
  quiet.win.requestAnimationFrame = () => { asked += 1; };
  launchMarkDrawn(quiet.win, 'tree-drawn');
  assert.equal(asked, 0);
  quiet.win.close();
});
