import assert from 'node:assert/strict';
import { test } from 'node:test';

import { NativeEventEmitter, ZPRDeviceEventEmitter } from '../src/EventEmitter.js';
import { FRAME_DURATION_MS, createTimers } from '../src/JSTimers.js';

// Timers over a recording stand-in for the native "Timing" module, on clocks the test sets.
function setUp() {
  const native = [];
  const reported = [];
  const clock = { wall: 1_800_000_000_000, perf: 5000 };
  const timing = {
    createTimer: (...args) => native.push(['createTimer', ...args]),
    deleteTimer: (id) => native.push(['deleteTimer', id]),
    setSendIdleEvents: (flag) => native.push(['setSendIdleEvents', flag]),
  };
  const timers = createTimers({
    getTiming: () => timing,
    wallNow: () => clock.wall,
    now: () => clock.perf,
    reportError: (error) => reported.push(error.message),
  });
  return { timers, native, reported, clock };
}

test('each kind of timer registers with Timing as the engine expects', () => {
  const { timers, native, clock } = setUp();
  const noop = () => {};
  const cases = [
    ['timeout', () => timers.setTimeout(noop, 250), [250, false]],
    ['timeout without delay', () => timers.setTimeout(noop), [0, false]],
    ['negative and unusable delays are 0', () => timers.setTimeout(noop, -5), [0, false]],
    ['text delay', () => timers.setTimeout(noop, 'x'), [0, false]],
    ['interval', () => timers.setInterval(noop, 16), [16, true]],
    ['immediate', () => timers.setImmediate(noop), [0, false]],
    ['animation frame', () => timers.requestAnimationFrame(noop), [1, false]],
  ];
  const ids = new Set();
  for (const [name, make, [duration, repeats]] of cases) {
    native.length = 0;
    clock.wall += 7;
    const id = make();
    ids.add(id);
    assert.deepEqual(native, [['createTimer', id, duration, clock.wall, repeats]], name);
  }
  assert.equal(ids.size, cases.length, 'every timer has its own id');
  assert.throws(() => timers.setTimeout('code', 1), TypeError);
});

test('callTimers runs due callbacks in the given order and keeps only intervals', () => {
  const { timers, native, clock } = setUp();
  const calls = [];
  const a = timers.setTimeout((x, y) => calls.push(['a', x, y]), 10, 1, 2);
  const b = timers.setInterval(() => calls.push(['b']), 20);
  const c = timers.requestAnimationFrame((time) => calls.push(['frame', time]));
  clock.perf = 6000;
  timers.callTimers([c, a, b]);
  timers.callTimers([a, b, c, 999]);
  assert.deepEqual(calls, [['frame', 6000], ['a', 1, 2], ['b'], ['b']]);
  assert.equal(timers.pendingTimerCount(), 1);

  native.length = 0;
  timers.clearInterval(b);
  timers.clearInterval(b);
  timers.callTimers([b]);
  assert.deepEqual(native, [['deleteTimer', b]]);
  assert.equal(calls.length, 4);
});

test('a callback that clears a later due timer stops it; errors do not stop the others', () => {
  const { timers, reported } = setUp();
  const calls = [];
  let second = null;
  const first = timers.setTimeout(() => {
    calls.push('first');
    timers.clearTimeout(second);
    throw new Error('one');
  }, 5);
  second = timers.setTimeout(() => calls.push('second'), 5);
  const third = timers.setTimeout(() => {
    calls.push('third');
    throw new Error('two');
  }, 5);
  const fourth = timers.setTimeout(() => calls.push('fourth'), 5);
  assert.throws(() => timers.callTimers([first, second, third, fourth]), /one/);
  assert.deepEqual(calls, ['first', 'third', 'fourth']);
  assert.deepEqual(reported, ['two']);
});

test('clearImmediate drops the callback without asking Timing', () => {
  const { timers, native } = setUp();
  let ran = false;
  const id = timers.setImmediate(() => {
    ran = true;
  });
  native.length = 0;
  timers.clearImmediate(id);
  timers.callTimers([id]);
  assert.equal(ran, false);
  assert.deepEqual(native, []);
});

test('idle callbacks switch idle events on and off and see the rest of the frame', () => {
  const { timers, native, clock } = setUp();
  const seen = [];
  const a = timers.requestIdleCallback((deadline) => seen.push(['a', deadline.didTimeout, deadline.timeRemaining()]));
  const b = timers.requestIdleCallback(() => seen.push(['b']));
  assert.deepEqual(native, [['setSendIdleEvents', true]], 'switched on once');
  timers.cancelIdleCallback(b);
  clock.perf = 1000 + 4;
  timers.callIdleCallbacks(1000);
  assert.deepEqual(seen, [['a', false, 1000 + FRAME_DURATION_MS - 1004]]);
  assert.deepEqual(native.at(-1), ['setSendIdleEvents', false], 'off once nothing waits');
  timers.callIdleCallbacks(2000);
  assert.equal(seen.length, 1, 'each callback runs once');
  assert.equal(a > 0, true);

  // A callback that asks again keeps idle events on for the next frame.
  native.length = 0;
  const again = () => {
    seen.push(['again']);
    timers.requestIdleCallback(again);
  };
  timers.requestIdleCallback(again);
  timers.callIdleCallbacks(3000);
  timers.callIdleCallbacks(4000);
  assert.deepEqual(native, [['setSendIdleEvents', true]]);
  assert.equal(seen.filter(([name]) => name === 'again').length, 2);
});

test('an idle callback with a timeout runs once, from whichever comes first', () => {
  const { timers, native } = setUp();
  const seen = [];
  timers.requestIdleCallback((deadline) => seen.push(['late', deadline.didTimeout, deadline.timeRemaining()]), { timeout: 50 });
  const timeoutId = native.find(([name]) => name === 'createTimer')[1];
  timers.callTimers([timeoutId]);
  timers.callIdleCallbacks(0);
  assert.deepEqual(seen, [['late', true, 0]]);
  assert.deepEqual(native.at(-1), ['setSendIdleEvents', false]);

  native.length = 0;
  timers.requestIdleCallback(() => seen.push(['early']), { timeout: 50 });
  const secondTimeout = native.find(([name]) => name === 'createTimer')[1];
  timers.callIdleCallbacks(0);
  timers.callTimers([secondTimeout]);
  assert.deepEqual(seen.at(-1), ['early']);
  assert.equal(seen.length, 2);
  assert.ok(native.some(([name, id]) => name === 'deleteTimer' && id === secondTimeout), 'the timeout is cancelled');
});

test('a native event emitter tells its module about listeners and receives device events', () => {
  const told = [];
  const emitter = new NativeEventEmitter({
    addListener: (type) => told.push(['add', type]),
    removeListeners: (count) => told.push(['remove', count]),
  });
  const got = [];
  const subscription = emitter.addListener('batteryLevel', (body) => got.push(body));
  ZPRDeviceEventEmitter.emit('batteryLevel', { level: 0.5 });
  subscription.remove();
  subscription.remove();
  ZPRDeviceEventEmitter.emit('batteryLevel', { level: 0.4 });
  assert.deepEqual(got, [{ level: 0.5 }]);
  assert.deepEqual(told, [['add', 'batteryLevel'], ['remove', 1]]);
});
