import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { MessageQueue, MIN_TIME_BETWEEN_FLUSHES_MS } from '../src/MessageQueue.js';

function fakeClock() {
  const clock = { time: 1000, now: () => clock.time };
  return clock;
}

afterEach(() => {
  delete globalThis.nativeFlushQueueImmediate;
  delete globalThis.ErrorUtils;
});

test('calls queue as module ids, method ids, arguments and the first call id', () => {
  const bridge = new MessageQueue({ now: fakeClock().now });
  assert.equal(bridge.flushedQueue(), null, 'an empty queue is handed over as null');

  bridge.enqueueNativeCall(3, 0, []);
  bridge.enqueueNativeCall(3, 1, ['a']);
  assert.deepEqual(bridge.flushedQueue(), [[3, 3], [0, 1], [[], ['a']], 0]);

  bridge.enqueueNativeCall(7, 2, [{ x: 1 }]);
  assert.deepEqual(bridge.flushedQueue(), [[7], [2], [[{ x: 1 }]], 2], 'call ids go on across queues');
});

test('the engine calls the entry points without a receiver', () => {
  const bridge = new MessageQueue({ now: fakeClock().now });
  const seen = [];
  bridge.registerCallableModule('Greeter', {
    greet(name) {
      seen.push(name);
      bridge.enqueueNativeCall(1, 4, [name]);
    },
  });
  const { callFunctionReturnFlushedQueue, flushedQueue } = bridge;
  assert.deepEqual(callFunctionReturnFlushedQueue('Greeter', 'greet', ['ann']), [[1], [4], [['ann']], 0]);
  assert.deepEqual(seen, ['ann']);
  assert.equal(flushedQueue(), null);

  let made = 0;
  bridge.registerLazyCallableModule('Lazy', () => {
    made += 1;
    return { run() {} };
  });
  callFunctionReturnFlushedQueue('Lazy', 'run', []);
  callFunctionReturnFlushedQueue('Lazy', 'run', []);
  assert.equal(made, 1, 'a lazy module is made on first use only');
});

test('errors in called functions go to ErrorUtils, or back to the engine without it', () => {
  const bridge = new MessageQueue({ now: fakeClock().now });
  bridge.registerCallableModule('Thrower', {
    fail() {
      throw new Error('boom');
    },
  });
  assert.throws(() => bridge.callFunctionReturnFlushedQueue('Thrower', 'fail', []), /boom/);

  const fatal = [];
  globalThis.ErrorUtils = { reportFatalError: (error) => fatal.push(error.message) };
  bridge.callFunctionReturnFlushedQueue('Thrower', 'fail', []);
  bridge.callFunctionReturnFlushedQueue('Missing', 'run', []);
  bridge.callFunctionReturnFlushedQueue('Thrower', 'nothing', []);
  assert.deepEqual(fatal, [
    'boom',
    'Module Missing is not a registered callable module (calling run)',
    'Method nothing does not exist on module Thrower',
  ]);
});

test('callbacks get ids from the call id and run once', () => {
  const bridge = new MessageQueue({ now: fakeClock().now });
  bridge.enqueueNativeCall(0, 0, []);
  const results = [];
  bridge.enqueueNativeCall(2, 5, ['x'], (v) => results.push(['first', v]), (v) => results.push(['second', v]));
  bridge.enqueueNativeCall(2, 6, [], (v) => results.push(['only', v]));
  const queue = bridge.flushedQueue();
  assert.deepEqual(queue[2], [[], ['x', 2, 3], [4]]);

  bridge.registerCallableModule('Native', { answer: () => bridge.enqueueNativeCall(9, 9, []) });
  const next = bridge.invokeCallbackAndReturnFlushedQueue(3, ['yes']);
  assert.equal(next, null);
  assert.deepEqual(results, [['second', 'yes']]);

  bridge.invokeCallbackAndReturnFlushedQueue(2, ['late']);
  bridge.invokeCallbackAndReturnFlushedQueue(3, ['again']);
  assert.deepEqual(results, [['second', 'yes']], 'the pair is forgotten once either ran');

  bridge.invokeCallbackAndReturnFlushedQueue(4, [1, 2]);
  assert.deepEqual(results, [['second', 'yes'], ['only', 1]]);
});

test('calls made inside a callback come back with its flushed queue', () => {
  const bridge = new MessageQueue({ now: fakeClock().now });
  bridge.enqueueNativeCall(1, 1, [], () => bridge.enqueueNativeCall(8, 0, ['from callback']));
  bridge.flushedQueue();
  assert.deepEqual(bridge.invokeCallbackAndReturnFlushedQueue(0, []), [[8], [0], [['from callback']], 1]);
});

test('a queue older than the threshold is pushed through nativeFlushQueueImmediate', () => {
  const clock = fakeClock();
  const bridge = new MessageQueue({ now: clock.now });
  const pushed = [];

  // Without the hook nothing is pushed, however old the queue.
  clock.time += 100;
  bridge.enqueueNativeCall(1, 0, []);

  globalThis.nativeFlushQueueImmediate = (queue) => pushed.push(queue);
  bridge.flushedQueue();
  bridge.enqueueNativeCall(1, 1, []);
  clock.time += MIN_TIME_BETWEEN_FLUSHES_MS - 1;
  bridge.enqueueNativeCall(1, 2, []);
  assert.equal(pushed.length, 0, 'younger than the threshold');

  clock.time += 1;
  bridge.enqueueNativeCall(1, 3, []);
  assert.deepEqual(pushed, [[[1, 1, 1], [1, 2, 3], [[], [], []], 1]]);
  assert.equal(bridge.flushedQueue(), null, 'pushed calls are not handed over twice');

  bridge.enqueueNativeCall(1, 4, []);
  assert.equal(pushed.length, 1, 'the push restarts the clock');
  assert.deepEqual(bridge.flushedQueue(), [[1], [4], [[]], 4]);
});

test('a call made in a promise reaction after an entry point returned is pushed at once', async () => {
  const bridge = new MessageQueue({ now: fakeClock().now });
  const pushed = [];
  globalThis.nativeFlushQueueImmediate = (queue) => pushed.push(queue);
  bridge.enqueueNativeCall(1, 1, [], () => Promise.resolve().then(() => bridge.enqueueNativeCall(8, 0, ['later'])));
  bridge.flushedQueue();

  // The reaction runs once the entry point has handed its (empty) queue over.
  assert.equal(bridge.invokeCallbackAndReturnFlushedQueue(0, []), null);
  assert.equal(pushed.length, 0);
  await Promise.resolve();
  await Promise.resolve();
  assert.deepEqual(pushed, [[[8], [0], [['later']], 1]]);

  // Calls inside an entry point still travel with its returned queue.
  bridge.registerCallableModule('M', { f: () => bridge.enqueueNativeCall(2, 0, []) });
  assert.deepEqual(bridge.callFunctionReturnFlushedQueue('M', 'f', []), [[2], [0], [[]], 2]);
  await Promise.resolve();
  assert.equal(pushed.length, 1);
});

test('the immediates callback runs at every flush, before the hand-over', () => {
  const bridge = new MessageQueue({ now: fakeClock().now });
  bridge.setImmediatesCallback(() => bridge.enqueueNativeCall(5, 5, ['immediate']));
  assert.deepEqual(bridge.flushedQueue(), [[5], [5], [['immediate']], 0]);
});
