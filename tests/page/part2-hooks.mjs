// Module hook for the page units: the page modules import the bridge as
// './bridge.js'; here that import is pointed at a fake whose invoke the test
// controls, so the units run without a host and without the real bridge.
const FAKE = new URL('./part2-fake-bridge.mjs', import.meta.url).href;

export async function resolve(specifier, context, next) {
  if (specifier === './bridge.js' && context.parentURL && context.parentURL.includes('/frontend/js/')) {
    return { url: FAKE, shortCircuit: true };
  }
  return next(specifier, context);
}
