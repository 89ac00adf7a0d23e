// The page's scripts as bundles: each entry module under frontend/js/ with
// everything it imports, in one file, at the web view's feature level
// (WebKitGTK 2.4x: Safari 16 is safe), minified: the web view reads the
// whole application script before the page's first paint, and the minified
// one is little more than half the size. The build and the tests share these.
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const FRONTEND = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'frontend');

export const BUNDLE_OPTIONS = Object.freeze({
  bundle: true, format: 'iife', target: ['safari16'], charset: 'utf8', logLevel: 'warning', minify: true,
});

// Output file (relative to the page folder) -> entry module.
export const PAGE_BUNDLES = Object.freeze({
  // The application script: the bridge module first, the application main near its end.
  'core.bundle.js': 'js/main.js',
  // The galaxy view, loaded by its host on the first use of the galaxy mode.
  'galaxyview/bundle.js': 'js/galaxy/main.js',
});

export async function writeBundle(outFile, outDir) {
  await build({ ...BUNDLE_OPTIONS, entryPoints: [path.join(FRONTEND, PAGE_BUNDLES[outFile])], outfile: path.join(outDir, outFile) });
}

// The bundle's text without writing it (for the tests).
export async function bundleText(outFile) {
  const out = await build({ ...BUNDLE_OPTIONS, entryPoints: [path.join(FRONTEND, PAGE_BUNDLES[outFile])], write: false });
  return out.outputFiles[0].text;
}
