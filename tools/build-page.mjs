// Builds the page folder (build/frontend-dist/ unless told) from frontend/:
// the application script bundled from js/main.js (the bridge module first),
// and every other file copied as is. The galaxy view's classic scripts are
// served one by one too, and joined in load order into galaxyview/bundle.js.
// Usage: node tools/build-page.mjs [out-dir]
import { build } from 'esbuild';
import { cp, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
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
  if (entry.name === 'js') continue;
  await cp(path.join(src, entry.name), path.join(out, entry.name), { recursive: true });
}

await build({ ...common, entryPoints: [path.join(src, 'js', 'main.js')], outfile: path.join(out, 'core.bundle.js') });

// The galaxy view's scripts in the order they must run.
const GALAXY_SCRIPTS = ['config', 'spatial-index', 'data-mapper', 'animation', 'effects', 'visuals', 'interaction',
  'lod', 'timeline', 'live-scan', 'insights', 'plugin-api', 'camera'].map((n) => `galaxyview/${n}.js`).concat('galaxyview.js');

if (existsSync(path.join(src, 'galaxyview.js'))) {
  const parts = await Promise.all(GALAXY_SCRIPTS.map((f) => readFile(path.join(src, f), 'utf8')));
  await writeFile(path.join(out, 'galaxyview', 'bundle.js'), parts.map((t) => t.trimEnd() + '\n;\n').join(''));
}
