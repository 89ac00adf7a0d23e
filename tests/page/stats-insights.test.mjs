// The Scan Summary's insight lines read as sentences of the page's
// language: a count of one takes the singular, other counts their plural
// form, and the numbers are written the page's way.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from './document-support.mjs';
import { translateWith } from './translator-support.mjs';

const HTML = `<!doctype html><html lang="en-US"><body>
<div id="stats-content"><span id="stat-files">-</span><span id="stat-dirs">-</span><span id="stat-size">-</span><span id="stat-time">-</span></div>
</body></html>`;
installDom(HTML);
const { StatsPanel } = await import('../../frontend/js/panels/stats-panel.js');
const { setPageLanguage } = await import('../../frontend/js/lib/format.js');

test('the old-files insight takes the plural form of its count', (t) => {
  t.after(() => { setPageLanguage(null); translateWith('en'); });
  const cases = [
    ['en', 1, '🗄️ 1 file is older than 1 year (2 B)'],
    ['en', 2, '🗄️ 2 files are older than 1 year (2 B)'],
    ['en', 1234, '🗄️ 1,234 files are older than 1 year (2 B)'],
    ['de', 1, '🗄️ 1 Datei ist älter als 1 Jahr (2 B)'],
    ['de', 3, '🗄️ 3 Dateien sind älter als 1 Jahr (2 B)'],
    ['ru', 5, '🗄️ Файлов старше 1 года: 5 (2 B)'],
  ];
  for (const [lang, count, want] of cases) {
    installDom(HTML);
    translateWith(lang);
    setPageLanguage(() => lang);
    new StatsPanel({ win: window }).render({
      total_files: count, total_dirs: 1, total_size: 2, scan_time_ms: 1, insights: { old_files: { count, size: 2 } },
    });
    assert.equal(document.querySelector('.insight-old').textContent, want, `${lang} ${count}`);
  }
});
