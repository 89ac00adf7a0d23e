// Asking again for a picture the back end could not draw now. Its picture
// decoders may all be at work on other pictures ("busy"), or none could be
// started this moment ("picture decoder could not start"): neither says
// anything of the file or type asked about, so neither is kept as its
// answer. The one back-off every picture of the page shares, and for the
// pictures of an open panel the slow asking that follows it.

// The waits before each new ask (ms): a few asks, a little later each time.
export const RETRY_DELAYS_MS = Object.freeze([500, 1000, 2000, 4000]);

// After the back-off, a picture its panel still shows is asked once in
// this while (ms): the decoders may be held for long (a hundred large
// pictures on a loaded machine), and a slow ask costs them little.
export const REPEAT_MS = 10000;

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

// Asks now, then again with askAgain's back-off and then once every
// `repeatMs`, each time only while `wanted()` holds (the panel that shows
// the picture is open): the answer, or undefined once it is no longer
// wanted. `spent()` is told once, when the back-off ended without an
// answer (the panel then says the picture could not be drawn now).
export async function askWhileWanted(ask, wait, { wanted, spent = () => {}, delays = RETRY_DELAYS_MS, repeatMs = REPEAT_MS }) {
  const unwanted = Symbol('unwanted');
  let asks = 0;
  const first = await askAgain(async () => (asks++ === 0 || wanted() ? ask() : unwanted), wait, delays);
  if (first === unwanted) return undefined;
  if (first !== undefined) return first;
  spent();
  for (;;) {
    await wait(repeatMs);
    if (!wanted()) return undefined;
    const answer = await ask();
    if (answer !== undefined) return answer;
  }
}
