import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createTextKit } from '../src/Text.js';
import { createViews } from '../src/Views.js';

function fakeUIManager() {
  const calls = [];
  const module = { getConstants: () => ({}), calls };
  for (const name of ['createView', 'updateView', 'setChildren', 'manageChildren']) module[name] = (...args) => calls.push([name, ...args]);
  return module;
}

test('a text tree becomes raw texts and nested runs in order, with inline views in place', () => {
  const native = fakeUIManager();
  const views = createViews(() => native);
  const { createText } = createTextKit(views);
  const image = views.createView('ZPRView', 1, { width: 10, height: 10 });
  const text = createText(1, { fontSize: 24 }, ['Hello ', { props: { fontWeight: 'bold' }, children: ['wor', 'ld'] }, image]);

  const created = native.calls.filter(([name]) => name === 'createView').map(([, tag, viewName, , props]) => [tag, viewName, props]);
  const byTag = new Map(created.map(([tag, viewName, props]) => [tag, { viewName, props }]));
  assert.equal(byTag.get(text).viewName, 'ZPRText');
  assert.deepEqual(byTag.get(text).props, { fontSize: 24 });
  const [hello, run, inline] = views.describe(text).children;
  assert.deepEqual(byTag.get(hello), { viewName: 'ZPRRawText', props: { text: 'Hello ' } });
  assert.equal(byTag.get(run).viewName, 'ZPRVirtualText');
  assert.deepEqual(views.describe(run).children.map((tag) => byTag.get(tag).props.text), ['wor', 'ld']);
  assert.equal(inline, image);
});

test('setText replaces the runs of a text', () => {
  const native = fakeUIManager();
  const views = createViews(() => native);
  const { createText, setText } = createTextKit(views);
  const text = createText(1, {}, 'old');
  const [old] = views.describe(text).children;
  setText(text, ['new ', 'words']);
  const children = views.describe(text).children;
  assert.equal(children.length, 2);
  assert.ok(!children.includes(old));
  assert.deepEqual(native.calls.find(([name]) => name === 'manageChildren'), ['manageChildren', text, [], [], [], [], [0]]);
});
