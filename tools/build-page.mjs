// Builds the page folder (build/frontend-dist/ unless told) from frontend/:
// the application script bundled from js/main.js (the bridge module first), the galaxy view's
// single-file bundle from galaxyview/main.js when it exists, and every other
// file copied as is.
// Usage: node tools/build-page.mjs [out-dir]
import { build } from 'esbuild';
import { cp, mkdir, readdir, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const src = path.join(top, 'frontend');
const out = path.resolve(process.argv[2] ?? path.join(top, 'build', 'frontend-dist'));

// The web view is WebKitGTK 2.4x: the Safari 16 feature level is safe.
const common = { bundle: true, format: 'iife', target: ['safari16'], charset: 'utf8', logLevel: 'warning' };

await rm(out, { recursive: true, force: true });
await mkdir(out, { recursive: true });

// Module sources are bundled, not served; everything else is served as it is.
for (const entry of await readdir(src, { withFileTypes: true })) {
  if (entry.name === 'js' || entry.name === 'galaxyview') continue;
  await cp(path.join(src, entry.name), path.join(out, entry.name), { recursive: true });
}

await build({ ...common, entryPoints: [path.join(src, 'js', 'main.js')], outfile: path.join(out, 'core.bundle.js') });

const galaxyEntry = path.join(src, 'galaxyview', 'main.js');
if (existsSync(galaxyEntry)) {
  await build({ ...common, entryPoints: [galaxyEntry], outfile: path.join(out, 'galaxyview', 'bundle.js') });
}
