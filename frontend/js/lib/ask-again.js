// Asking again for a picture the back end could not draw now. Its picture
// decoders may all be at work on other pictures ("busy"), or none could be
// started this moment ("picture decoder could not start"): neither says
// anything of the file or type asked about, so neither is kept as its
// answer. The one back-off every picture of the page shares.

// The waits before each new ask (ms): a few asks, a little later each time.
export const RETRY_DELAYS_MS = Object.freeze([500, 1000, 2000, 4000]);

// The back end's texts for "not now": no verdict on the file.
const NOT_NOW_ERRORS = new Set(['busy', 'picture decoder could not start']);

// True when `reply` (a whole reply or its error text) says the picture could
// not be drawn now, rather than something about the file.
export function isNotNow(reply) {
  const error = reply && typeof reply === 'object' ? reply.error : reply;
  return typeof error === 'string' && NOT_NOW_ERRORS.has(error);
}

// Calls `ask()` until it gives an answer (anything but undefined), waiting
// `delays[i]` ms through `wait(ms)` before the ask after the i-th; undefined
// when the last ask gave none either.
export async function askAgain(ask, wait, delays = RETRY_DELAYS_MS) {
  for (let tries = 0; ; tries++) {
    const answer = await ask();
    if (answer !== undefined) return answer;
    if (tries >= delays.length) return undefined;
    await wait(delays[tries]);
  }
}
