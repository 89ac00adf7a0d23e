// Turns the page folder into the C++ asset table linked into the program:
// every file Brotli-compressed under its key ("/index.html"), the SHA-256
// digests of every script, and per HTML document the digests of its inline
// scripts, taken from the document exactly as stored.
// Usage: node tools/gen-assets.mjs <page-dir> <out.cpp>
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { collectAssets, tableSource } from './asset-table.mjs';

const [pageDir, outFile] = process.argv.slice(2);
if (!pageDir || !outFile) {
  console.error('usage: gen-assets.mjs <page-dir> <out.cpp>');
  process.exit(2);
}
const source = tableSource(await collectAssets(pageDir));
await mkdir(path.dirname(outFile), { recursive: true });
await writeFile(outFile, source);
