// Module hook for the page units: the page modules import the bridge as
// './bridge.js' (or '../../bridge.js' from a tool's folder); here that import goes to the fake bridge, whose invoke the
// test controls.
const FAKE = new URL('./fake-bridge.mjs', import.meta.url).href;

export async function resolve(specifier, context, next) {
  if (/^(\.\.?\/)+bridge\.js$/.test(specifier) && context.parentURL && context.parentURL.includes('/frontend/js/')) {
    return { url: FAKE, shortCircuit: true };
  }
  return next(specifier, context);
}
