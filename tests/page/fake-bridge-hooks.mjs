// Module hook for the page units: the page modules import the bridge module
// (frontend/js/host/bridge.js); here that import goes to the fake bridge,
// whose invoke the test controls.
const FAKE = new URL('./fake-bridge.mjs', import.meta.url).href;
const REAL = new URL('../../frontend/js/host/bridge.js', import.meta.url).href;

export async function resolve(specifier, context, next) {
  if (specifier.endsWith('bridge.js') && context.parentURL && context.parentURL.includes('/frontend/js/')) {
    const target = new URL(specifier, context.parentURL).href;
    if (target === REAL) return { url: FAKE, shortCircuit: true };
  }
  return next(specifier, context);
}
