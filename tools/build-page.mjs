// Builds the page folder (build/frontend-dist/ unless told) from frontend/:
// the page's bundles (tools/page-bundles.mjs) built from their entry modules
// under js/, the style sheets under css/ joined into style.css
// and minified (tools/page-styles.mjs), and every other file copied as is.
// Usage: node tools/build-page.mjs [out-dir]
import { cp, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { FRONTEND, PAGE_BUNDLES, writeBundle } from './page-bundles.mjs';
import { combineStyles, minifyStyles } from './page-styles.mjs';

const out = path.resolve(process.argv[2] ?? path.join(FRONTEND, '..', 'build', 'frontend-dist'));

await rm(out, { recursive: true, force: true });
await mkdir(out, { recursive: true });

// Module sources are bundled and style sheets joined, not served; everything
// else is served as it is.
for (const entry of await readdir(FRONTEND, { withFileTypes: true })) {
  if (entry.name === 'js' || entry.name === 'css') continue;
  await cp(path.join(FRONTEND, entry.name), path.join(out, entry.name), { recursive: true });
}

for (const file of Object.keys(PAGE_BUNDLES)) await writeBundle(file, out);

const styled = await combineStyles(await readFile(path.join(FRONTEND, 'index.html'), 'utf8'), FRONTEND);
await writeFile(path.join(out, 'index.html'), styled.html);
await writeFile(path.join(out, 'style.css'), await minifyStyles(styled.css));
