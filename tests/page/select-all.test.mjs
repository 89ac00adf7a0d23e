// Ctrl+A selects inside a text field or a details value, never the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, key } from './document-support.mjs';

const { keepSelectAllInFields } = await import('../../frontend/js/app/boot-ui.js');

test('Ctrl+A: the field\'s own in a text field, one details value when the selection is in it, nothing elsewhere', () => {
  const w = installDom('<body><input id=box value="/data"><textarea id=note>n</textarea><button id=btn>b</button>'
    + '<div class="tree-row" id=row>row text</div><aside class="detail-panel"><span class="stat-value" id=size>1.5 GB</span></aside></body>');
  keepSelectAllInFields(w);
  const $ = (id) => w.document.getElementById(id);
  const cases = [
    ['box', { ctrlKey: true }, false], ['note', { metaKey: true }, false],
    ['btn', { ctrlKey: true }, true], ['row', { ctrlKey: true }, true], ['row', {}, false],
  ];
  for (const [at, mods, prevented] of cases) {
    w.getSelection().removeAllRanges();
    assert.equal(key(w, $(at), 'a', mods).defaultPrevented, prevented, at + JSON.stringify(mods));
    assert.equal(w.getSelection().toString(), '', at);
  }
  // A selection started in a details value grows to that value only.
  w.getSelection().collapse($('size').firstChild, 2);
  assert.equal(key(w, w.document.body, 'a', { ctrlKey: true }).defaultPrevented, true);
  assert.equal(w.getSelection().toString(), '1.5 GB');
});
