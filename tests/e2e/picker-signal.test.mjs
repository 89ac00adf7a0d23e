// Runs with the sanitizer build too: the shell's folder picker and the ending signals.
// End to end: one ending signal ends the program while the folder picker is
// up, as it does with nothing open, with the exit code a shell
// reports for a process the signal ended (128 + the signal). The picker's
// own loop must not keep the program alive.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { openPrivateWindow, waitFor, exitCodeIn, windowOf, windowsOf, inPageValue } from './harness.mjs';

const booted = `() => !!(window.__VANTOREL__ && window.__VANTOREL__.core && window.app)`;
const ended = [];

afterEach(async () => {
  while (ended.length) await ended.pop()();
});

const signals = { SIGHUP: 1, SIGINT: 2, SIGTERM: 15 };

for (const [name, number] of Object.entries(signals)) {
  test(`one ${name} with the folder picker up ends the program`, async (t) => {
    const program = await openPrivateWindow({ settings: { tips_dismissed: true, welcome_dismissed: true }, booted });
    ended.push(() => program.close());
    const { session, env, pid } = program;
    const main = await windowOf(program);
    // The Browse button, as a user clicks it; the call stays open while the picker is up.
    await inPageValue(session, `() => { document.getElementById('btn-browse').click(); }`);
    await waitFor('the folder picker', async () => (await windowsOf(pid, '.*')).find((id) => id !== main));
    const sent = performance.now();
    process.kill(pid, name);
    // Without the fix it runs on until killed; the wait is not a measure of
    // speed, the time taken is only reported.
    const code = await exitCodeIn(env.VT_EXIT_FILE);
    t.diagnostic(`ended ${Math.round(performance.now() - sent)} ms after the signal`);
    assert.equal(code, String(128 + number));
  });
}
