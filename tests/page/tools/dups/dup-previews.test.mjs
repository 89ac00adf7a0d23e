// The duplicate list's thumbnails without a document: the data URL of a
// reply, one request per path at a time, and each answer drawn on the rows
// shown for its path when it arrives, whatever was drawn meanwhile.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PreviewLoader, previewOutcome, previewUrl } from '../../../../frontend/js/tools/dups/dup-previews.js';

const flush = () => new Promise((r) => setTimeout(r, 0));

test('a reply gives a data URL only when it holds a picture', () => {
  const cases = [
    [{ success: true, data: { base64: 'QUJD', mime: 'image/png' } }, 'data:image/png;base64,QUJD'],
    [{ base64: 'QUJD', mime: 'image/jpeg' }, 'data:image/jpeg;base64,QUJD'],
    [{ success: true, data: { base64: 'QUJD' } }, 'data:image/png;base64,QUJD'],
    [{ success: false, error: 'file too large for preview' }, null],
    [{ success: true, data: { base64: 7 } }, null],
    [null, null],
    ['QUJD', null],
  ];
  for (const [reply, url] of cases) assert.equal(previewUrl(reply), url, JSON.stringify(reply));
});

test('only a refusal of the file is a verdict; a busy or missing decoder is an answer for now', () => {
  const cases = [
    [{ success: true, data: { base64: 'QUJD' } }, 'data:image/png;base64,QUJD'],
    [{ success: false, error: 'not previewable' }, null],
    [{ success: false, error: 'file too large for preview' }, null],
    [{ success: false, error: 'busy' }, undefined],
    [{ success: false, error: 'picture decoder could not start' }, undefined],
  ];
  for (const [reply, outcome] of cases) assert.equal(previewOutcome(reply), outcome, JSON.stringify(reply));
});

// A loader whose requests wait until the test answers them; a picture not
// drawn now is not asked again here (the back-off has its own tests).
function loader() {
  const asked = [];
  const answers = new Map();
  const drawn = [];
  const previews = new PreviewLoader(
    (path) => { asked.push(path); return new Promise((resolve, reject) => answers.set(path, { resolve, reject })); },
    (target, url) => drawn.push([target, url]), { wait: () => Promise.resolve(), retryDelays: [] });
  return { previews, asked, drawn, answer: (path, reply) => answers.get(path).resolve(reply), fail: (path) => answers.get(path).reject(new Error('host refused')) };
}

const PICTURE = { success: true, data: { base64: 'QUJD' } };
const URL = 'data:image/png;base64,QUJD';

test('an answer lands on the rows of the drawing shown when it arrives', async () => {
  const { previews, asked, drawn, answer } = loader();
  previews.show('/p/a.png', 'first a');
  previews.show('/p/b.jpg', 'first b');
  previews.newDrawing();
  previews.show('/p/a.png', 'second a');
  previews.newDrawing();
  previews.show('/p/a.png', 'third a');
  previews.show('/p/b.jpg', 'third b');
  await flush();
  assert.deepEqual(asked, ['/p/a.png', '/p/b.jpg'], 'a path in flight is not asked again');
  answer('/p/a.png', PICTURE);
  answer('/p/b.jpg', { success: false, error: 'not previewable' });
  await flush();
  assert.deepEqual(drawn, [['third a', URL], ['third b', null]]);
});

test('a picture is kept; a busy decoder or a failed call is not, and the next drawing asks again', async () => {
  const { previews, asked, drawn, answer, fail } = loader();
  for (const path of ['/p/a.png', '/p/b.gif', '/p/c.webp']) previews.show(path, 'row ' + path);
  await flush();
  answer('/p/a.png', PICTURE);
  answer('/p/b.gif', { success: false, error: 'busy' });
  fail('/p/c.webp');
  await flush();
  assert.deepEqual(drawn, [['row /p/a.png', URL], ['row /p/b.gif', undefined], ['row /p/c.webp', undefined]]);

  previews.newDrawing();
  drawn.length = 0;
  for (const path of ['/p/a.png', '/p/b.gif', '/p/c.webp']) previews.show(path, 'again ' + path);
  await flush();
  assert.deepEqual(drawn, [['again /p/a.png', URL]], 'the kept picture at once');
  assert.deepEqual(asked, ['/p/a.png', '/p/b.gif', '/p/c.webp', '/p/b.gif', '/p/c.webp']);
});

test('a path that names no picture, or none, is never asked', async () => {
  const { previews, asked, drawn } = loader();
  for (const path of ['', '/p/notes.txt', '/p/png', '/p/a.png.txt']) previews.show(path, 'row');
  await flush();
  assert.deepEqual(asked, []);
  assert.deepEqual(drawn, []);
});
