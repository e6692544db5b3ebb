import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { MessageQueue } from '../src/MessageQueue.js';
import { createNativeModuleFactory } from '../src/NativeModules.js';

afterEach(() => {
  delete globalThis.nativeCallSyncHook;
});

function setUp() {
  const bridge = new MessageQueue({ now: () => 0 });
  return { bridge, genNativeModule: createNativeModuleFactory(bridge) };
}

test('module configs become objects with constants and methods of three kinds', () => {
  const { genNativeModule } = setUp();
  const cases = [
    { config: ['Bare', null], methods: [], constants: {} },
    { config: ['Consts', { scale: 2 }], methods: [], constants: { scale: 2 } },
    { config: ['Async', null, ['a', 'b']], methods: ['a', 'b'], constants: {} },
    { config: ['Promise', null, ['a', 'b'], [1]], methods: ['a', 'b'], constants: {} },
    { config: ['Sync', { v: 1 }, ['a', 'b', 'c'], [], [2]], methods: ['a', 'b', 'c'], constants: { v: 1 } },
  ];
  for (const { config, methods, constants } of cases) {
    const { name, module } = genNativeModule(config, 4);
    assert.equal(name, config[0]);
    for (const method of methods) assert.equal(typeof module[method], 'function', `${name}.${method}`);
    for (const [key, value] of Object.entries(constants)) assert.equal(module[key], value);
    assert.deepEqual(module.getConstants(), constants);
  }
  assert.equal(genNativeModule(null, 0), null);
});

test('async methods queue their arguments and trailing callbacks in order', () => {
  const { bridge, genNativeModule } = setUp();
  const { module } = genNativeModule(['Store', null, ['set', 'get']], 6);
  const got = [];
  module.set('k', 1);
  assert.equal(module.get('k', (error) => got.push(['error', error]), (value) => got.push(['value', value])), undefined);
  module.get('k', (value) => got.push(['only', value]));

  assert.deepEqual(bridge.flushedQueue(), [[6, 6, 6], [0, 1, 1], [['k', 1], ['k', 2, 3], ['k', 4]], 0]);
  bridge.invokeCallbackAndReturnFlushedQueue(3, ['v']);
  bridge.invokeCallbackAndReturnFlushedQueue(4, ['w']);
  assert.deepEqual(got, [['value', 'v'], ['only', 'w']]);
});

test('promise methods resolve and reject through their two callbacks', async () => {
  const { bridge, genNativeModule } = setUp();
  const { module } = genNativeModule(['Files', null, ['read'], [0]], 2);
  const resolved = module.read('/a');
  const rejected = module.read('/b');
  assert.deepEqual(bridge.flushedQueue(), [[2, 2], [0, 0], [['/a', 0, 1], ['/b', 2, 3]], 0]);

  bridge.invokeCallbackAndReturnFlushedQueue(0, ['contents']);
  bridge.invokeCallbackAndReturnFlushedQueue(3, [{ code: 'ENOENT', message: 'no file', userInfo: null }]);
  assert.equal(await resolved, 'contents');
  await assert.rejects(rejected, (error) => {
    assert.ok(error instanceof Error);
    assert.equal(error.message, 'no file');
    assert.equal(error.code, 'ENOENT');
    return true;
  });

  const empty = module.read('/c');
  bridge.flushedQueue();
  bridge.invokeCallbackAndReturnFlushedQueue(4, []);
  assert.equal(await empty, undefined, 'a resolve without a value');
});

test('sync methods call nativeCallSyncHook and return its answer', () => {
  const { bridge, genNativeModule } = setUp();
  const { module } = genNativeModule(['Info', null, ['async', 'now'], [], [1]], 9);
  const calls = [];
  globalThis.nativeCallSyncHook = (moduleID, methodID, args) => {
    calls.push([moduleID, methodID, args]);
    return 42;
  };
  assert.equal(module.now('x'), 42);
  assert.deepEqual(calls, [[9, 1, ['x']]]);
  assert.equal(bridge.flushedQueue(), null, 'a sync call is not queued');

  delete globalThis.nativeCallSyncHook;
  assert.throws(() => module.now(), /nativeCallSyncHook/);
});
