// The page's style sheets are written by area under css/ and linked from
// index.html in cascade order; the page is served one style.css, their
// concatenation in that order, so the first paint waits on one request
// instead of one per area. The build and the tests share this.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { transform } from 'esbuild';

const LINK = /^[ \t]*<link rel="stylesheet" href="(css\/[A-Za-z0-9_-]+\.css)">\r?\n/gm;

// The sheets index.html links, in order.
export function linkedSheets(html) {
  return [...html.matchAll(LINK)].map((m) => m[1]);
}

// index.html with its sheet links replaced by one link to style.css (where
// the first stood), and the text of style.css.
export async function combineStyles(html, frontendDir) {
  const sheets = linkedSheets(html);
  if (sheets.length === 0) throw new Error('index.html links no style sheet under css/');
  const parts = [];
  for (const sheet of sheets) parts.push(`/* ${sheet} */\n` + (await readFile(path.join(frontendDir, sheet), 'utf8')));
  let first = true;
  const page = html.replace(LINK, (line) => {
    if (!first) return '';
    first = false;
    return line.replace(/href="[^"]+"/, 'href="style.css"');
  });
  return { html: page, css: parts.join('\n') };
}

// style.css as served: minified (the first paint waits for the whole sheet),
// at the web view's feature level.
export async function minifyStyles(css) {
  return (await transform(css, { loader: 'css', minify: true, target: ['safari16'], logLevel: 'warning' })).code;
}
