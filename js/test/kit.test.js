import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { createAppRegistry } from '../src/AppRegistry.js';
import { createConsole, formatLogArguments, LOG_LEVELS } from '../src/console.js';
import { createErrorUtils } from '../src/ErrorUtils.js';
import { EventEmitter, ZPREventEmitter } from '../src/EventEmitter.js';
import { parseErrorStack } from '../src/parseErrorStack.js';

afterEach(() => {
  delete globalThis.nativeLoggingHook;
  delete globalThis.nativeModuleProxy;
});

function recordLog() {
  const records = [];
  globalThis.nativeLoggingHook = (message, level) => records.push([level, message]);
  return records;
}

test('console writes each level through nativeLoggingHook', () => {
  const records = recordLog();
  const console = createConsole(null);
  console.debug('d');
  console.trace('t');
  console.log('l', 1, true, null, undefined);
  console.info('i');
  console.warn('w');
  console.error('e');
  console.assert(true, 'kept quiet');
  console.assert(false, 'broken');
  assert.deepEqual(records, [
    [0, 'd'],
    [0, 't'],
    [1, 'l 1 true null undefined'],
    [1, 'i'],
    [2, 'w'],
    [3, 'e'],
    [3, 'Assertion failed: broken'],
  ]);
  assert.deepEqual(LOG_LEVELS, { trace: 0, info: 1, warn: 2, error: 3 });
});

test('console describes values without failing on cycles', () => {
  const cyclic = { name: 'a', list: [1, 'two'] };
  cyclic.self = cyclic;
  assert.equal(formatLogArguments([cyclic]), '{"name": "a", "list": [1, "two"], "self": [Circular]}');
  assert.equal(formatLogArguments([function named() {}, [[[[['deep']]]]]]), '[Function named] [[[[[Array]]]]]');
  const shared = { x: 1 };
  assert.equal(formatLogArguments([[shared, shared]]), '[{"x": 1}, {"x": 1}]', 'a repeat is not a cycle');
});

test('stacks of both engines parse into frames', () => {
  const spiderMonkey = 'fail@app.js:10:5\n@app.js:20:1\nasync*run@seg-1.js:3:9\n';
  assert.deepEqual(parseErrorStack(spiderMonkey), [
    { methodName: 'fail', file: 'app.js', lineNumber: 10, column: 5 },
    { methodName: '<unknown>', file: 'app.js', lineNumber: 20, column: 1 },
    { methodName: 'async*run', file: 'seg-1.js', lineNumber: 3, column: 9 },
  ]);
  const v8 = 'Error: x\n    at fail (/a/app.js:10:5)\n    at /a/app.js:20:1';
  assert.deepEqual(parseErrorStack(v8), [
    { methodName: 'fail', file: '/a/app.js', lineNumber: 10, column: 5 },
    { methodName: '<unknown>', file: '/a/app.js', lineNumber: 20, column: 1 },
  ]);
  assert.deepEqual(parseErrorStack(undefined), []);
});

test('ErrorUtils reports through ExceptionsManager', () => {
  const reports = [];
  globalThis.nativeModuleProxy = { ExceptionsManager: { reportException: (data) => reports.push(data) } };
  const records = recordLog();
  const nodeConsole = globalThis.console;
  globalThis.console = createConsole(nodeConsole);
  const ErrorUtils = createErrorUtils();

  const error = new TypeError('bad thing');
  error.stack = 'explode@app.js:4:2\n';
  ErrorUtils.reportFatalError(error);
  ErrorUtils.reportError('soft text');
  assert.equal(reports.length, 2);
  assert.equal(reports[0].message, 'TypeError: bad thing');
  assert.equal(reports[0].isFatal, true);
  assert.deepEqual(reports[0].stack, [{ methodName: 'explode', file: 'app.js', lineNumber: 4, column: 2 }]);
  assert.equal(reports[1].message, 'soft text');
  assert.equal(reports[1].isFatal, false);
  assert.ok(reports[1].id > reports[0].id);
  assert.deepEqual(records, [[3, 'soft text']], 'soft errors also reach the log');

  const handled = [];
  ErrorUtils.setGlobalHandler((e, isFatal) => {
    handled.push([e.message, isFatal]);
    ErrorUtils.reportFatalError(new Error('while reporting'));
  });
  assert.equal(ErrorUtils.applyWithGuard(() => { throw new Error('guarded'); }), undefined);
  globalThis.console = nodeConsole;
  assert.deepEqual(handled, [['guarded', false]], 'an error inside the handler does not recurse');
  assert.deepEqual(records.at(-1), [3, 'Error while reporting an error: while reporting']);
  assert.equal(ErrorUtils.guard((a, b) => a + b)(2, 3), 5);
});

test('AppRegistry runs and unmounts applications by root tag', () => {
  const registry = createAppRegistry();
  const events = [];
  registry.registerComponent('Main', () => (props, rootTag) => {
    events.push(['run', props, rootTag]);
    return () => events.push(['stop', rootTag]);
  });
  registry.runApplication('Main', { rootTag: 1, initialProps: { a: 1 } });
  registry.runApplication('Main', { rootTag: 11 });
  registry.unmountApplicationComponentAtRootTag(1);
  registry.unmountApplicationComponentAtRootTag(1);
  registry.unmountApplicationComponentAtRootTag(21);
  assert.deepEqual(events, [['run', { a: 1 }, 1], ['run', {}, 11], ['stop', 1]]);
  assert.throws(() => registry.runApplication('Other', { rootTag: 1 }), /"Other" has not been registered \(registered: Main\)/);
});

test('emitters deliver in order and stop after remove', () => {
  const emitter = new EventEmitter();
  const got = [];
  const first = emitter.addListener('tick', (n) => got.push(['first', n]));
  emitter.addListener('tick', function (n) { got.push([this.name, n]); }, { name: 'second' });
  emitter.emit('tick', 1);
  first.remove();
  emitter.emit('tick', 2);
  emitter.emit('other', 3);
  assert.deepEqual(got, [['first', 1], ['second', 1], ['second', 2]]);
  assert.equal(emitter.listenerCount('tick'), 1);

  const events = [];
  const subscription = ZPREventEmitter.addListener('topPress', (e) => events.push(e));
  ZPREventEmitter.receiveEvent(5, 'topPress', { x: 1 });
  subscription.remove();
  ZPREventEmitter.receiveEvent(5, 'topPress', { x: 2 });
  assert.deepEqual(events, [{ tag: 5, nativeEvent: { x: 1 } }]);
});
