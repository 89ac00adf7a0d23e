// Module hook for the page units: the page modules import the bridge as
// './bridge.js'; here that import goes to the fake bridge, whose invoke the
// test controls.
const FAKE = new URL('./fake-bridge.mjs', import.meta.url).href;

export async function resolve(specifier, context, next) {
  if (specifier === './bridge.js' && context.parentURL && context.parentURL.includes('/frontend/js/')) {
    return { url: FAKE, shortCircuit: true };
  }
  return next(specifier, context);
}
