import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createTagAllocator, createViews, isRootTag, registrationNameOf } from '../src/Views.js';

// A stand-in for the native module: records each call, answers the constants it was given.
function fakeUIManager(constants = {}) {
  const calls = [];
  const record =
    (name) =>
    (...args) =>
      calls.push([name, ...args]);
  const module = { getConstants: () => constants, calls };
  for (const name of ['createView', 'updateView', 'setChildren', 'manageChildren', 'removeRootView', 'measure', 'configureNextLayoutAnimation', 'dispatchViewManagerCommand']) {
    module[name] = record(name);
  }
  return module;
}

const baseConfig = {
  ZPRView: {
    baseModuleName: null,
    directEventTypes: { topLayout: { registrationName: 'onLayout' } },
    bubblingEventTypes: {
      topPress: { phasedRegistrationNames: { bubbled: 'onPress', captured: 'onPressCapture' } },
      topPointerEnter: { phasedRegistrationNames: { bubbled: 'onPointerEnter', captured: 'onPointerEnterCapture', skipBubbling: true } },
    },
  },
  FancyView: { baseModuleName: 'ZPRView', directEventTypes: {}, bubblingEventTypes: {} },
};

test('script tags are odd and never root tags', () => {
  const next = createTagAllocator();
  const tags = Array.from({ length: 12 }, next);
  assert.deepEqual(tags, [3, 5, 7, 9, 13, 15, 17, 19, 23, 25, 27, 29]);
  assert.deepEqual([1, 11, 21, 20, 22, 31].map(isRootTag), [true, true, true, false, false, true]);
  // An even or root starting point is moved to the next usable tag.
  assert.deepEqual(Array.from({ length: 2 }, createTagAllocator(10)), [13, 15]);
  assert.equal(registrationNameOf('topLayout'), 'onLayout');
});

test('handlers stay in the script and the native side is told only that the event is wanted', () => {
  const native = fakeUIManager(baseConfig);
  const views = createViews(() => native);
  const onLayout = () => {};
  const tag = views.createView('ZPRView', 1, { style: 1, width: 10, onLayout });
  assert.deepEqual(native.calls, [['createView', tag, 'ZPRView', 1, { style: 1, width: 10, onLayout: true }]]);

  views.updateView(tag, { onLayout: null, height: 4 });
  assert.deepEqual(native.calls[1], ['updateView', tag, 'ZPRView', { onLayout: null, height: 4 }]);
  assert.equal(views.dispatchEvent(tag, 'topLayout', { layout: {} }), 0, 'the handler was taken away');
  assert.throws(() => views.createView('ZPRView', 1, {}, 21), /root tag/);
});

test('events reach handlers by the registration names of the view config', () => {
  const native = fakeUIManager(baseConfig);
  const views = createViews(() => native);
  const seen = [];
  const handler = (label) => (event) => seen.push([label, event.currentTarget, event.target, event.type]);
  const outer = views.createView('ZPRView', 1, { onPress: handler('outer bubble'), onPressCapture: handler('outer capture'), onPointerEnter: handler('outer enter') });
  const inner = views.createView('FancyView', 1, {
    onPress: handler('inner bubble'),
    onPressCapture: handler('inner capture'),
    onLayout: handler('inner layout'),
    onPointerEnterCapture: handler('inner enter capture'),
  });
  views.setChildren(outer, [inner]);

  const cases = [
    // A direct event runs on the target only; FancyView finds it through its base component.
    { type: 'topLayout', expected: [['inner layout', inner, inner, 'topLayout']] },
    // Capture from the top down, then bubble from the target up.
    {
      type: 'topPress',
      expected: [
        ['outer capture', outer, inner, 'topPress'],
        ['inner capture', inner, inner, 'topPress'],
        ['inner bubble', inner, inner, 'topPress'],
        ['outer bubble', outer, inner, 'topPress'],
      ],
    },
    // A capturing-only event skips the bubble phase.
    { type: 'topPointerEnter', expected: [['inner enter capture', inner, inner, 'topPointerEnter']] },
  ];
  for (const { type, expected } of cases) {
    seen.length = 0;
    views.dispatchEvent(inner, type, {});
    assert.deepEqual(seen, expected, type);
  }

  // stopPropagation ends the walk.
  seen.length = 0;
  views.updateView(inner, { onPressCapture: (event) => event.stopPropagation() });
  views.dispatchEvent(inner, 'topPress', {});
  assert.deepEqual(seen, [['outer capture', outer, inner, 'topPress']]);
  assert.equal(views.dispatchEvent(999, 'topPress', {}), 0, 'an unknown tag is dropped');
});

test('manageChildren mirrors the native order of removals, moves and additions', () => {
  const native = fakeUIManager(baseConfig);
  const views = createViews(() => native);
  const make = () => views.createView('ZPRView', 1, {});
  const [container, a, b, c, x, y] = [make(), make(), make(), make(), make(), make()];
  const cases = [
    // Move A from 0 to 2 and add X at 0: A leaves, X goes to 0, then A to 2.
    { change: { moveFrom: [0], moveTo: [2], addTags: [x], addAt: [0] }, expected: [x, b, a, c] },
    // Remove the second child; an index past the end selects nothing.
    { change: { removeAt: [1, 9] }, expected: [x, a, c] },
    // Add Y at the end and swap the first two.
    { change: { moveFrom: [0, 1], moveTo: [1, 0], addTags: [y], addAt: [3] }, expected: [a, x, c, y] },
  ];
  views.setChildren(container, [a, b, c]);
  for (const { change, expected } of cases) {
    views.manageChildren(container, change);
    assert.deepEqual(views.describe(container).children, expected, JSON.stringify(change));
    for (const child of expected) assert.equal(views.describe(child).parent, container);
  }
  assert.equal(views.describe(b), null, 'a removed child is forgotten');
  assert.deepEqual(native.calls.at(-1), ['manageChildren', container, [0, 1], [1, 0], [y], [3], []]);

  views.removeRootView(1);
  assert.equal(views.describe(container), null);
  assert.deepEqual(native.calls.at(-1), ['removeRootView', 1]);
});

test('a missing UIManager is a clear error', () => {
  const views = createViews(() => undefined);
  assert.throws(() => views.createView('ZPRView', 1, {}), /"UIManager" is not available/);
});

test('touches run the touch handlers up from their target, and a lifted finger presses once', () => {
  const views = createViews(() => fakeUIManager(baseConfig));
  const seen = [];
  const handler = (label) => (event) => seen.push([label, event.currentTarget, event.target, event.nativeEvent.identifier]);
  const button = views.createView('ZPRView', 1, { onPress: handler('button press'), onTouchStart: handler('button start') });
  const label = views.createView('ZPRView', 1, { onTouchStart: handler('label start'), onTouchEnd: handler('label end') });
  views.setChildren(button, [label]);
  const touch = (identifier, target) => ({ identifier, target, pageX: 1, pageY: 2 });

  // Finger 1 goes down on the label (inside the button), finger 2 on the button itself.
  views.dispatchTouches('topTouchStart', [touch(1, label)], [0]);
  views.dispatchTouches('topTouchStart', [touch(1, label), touch(2, button)], [1]);
  assert.deepEqual(seen, [
    ['label start', label, label, 1],
    ['button start', button, label, 1],
    ['button start', button, button, 2],
  ]);

  // Finger 1 lifts over the button: it ends on the label's ancestors and presses the button once,
  // the nearest view with onPress above where it went down. Finger 2 is cancelled: no press.
  seen.length = 0;
  views.dispatchTouches('topTouchEnd', [touch(1, label), touch(2, button)], [0]);
  views.dispatchTouches('topTouchCancel', [touch(2, button)], [0]);
  assert.deepEqual(seen, [
    ['label end', label, label, 1],
    ['button press', button, label, 1],
  ]);

  // stopPropagation keeps the touch from the ancestors.
  seen.length = 0;
  views.updateView(label, { onTouchStart: (event) => event.stopPropagation() });
  views.dispatchTouches('topTouchStart', [touch(3, label)], [0]);
  assert.deepEqual(seen, []);
});
