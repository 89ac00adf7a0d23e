// Module hook for the page units of the document, translations, chrome,
// boot and settings: the page modules import the bridge as './bridge.js';
// here that import goes to a fake whose invoke the test scripts.
const FAKE = new URL('./page1-fake-bridge.mjs', import.meta.url).href;

export async function resolve(specifier, context, next) {
  if (specifier === './bridge.js' && context.parentURL && context.parentURL.includes('/frontend/js/')) {
    return { url: FAKE, shortCircuit: true };
  }
  return next(specifier, context);
}
