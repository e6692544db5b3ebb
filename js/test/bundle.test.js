// The bundled kit, run in a fresh context with a fake engine: the globals it installs and an
// application bundled behind it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

function fakeEngine() {
  const log = [];
  const pushed = [];
  const context = vm.createContext({
    nativeLoggingHook: (message, level) => log.push([level, message]),
    nativeFlushQueueImmediate: (queue) => pushed.push(JSON.parse(JSON.stringify(queue))),
    nativePerformanceNow: () => 0,
  });
  return { context, log, pushed };
}

const kitPath = process.env.ZEPHRA_KIT_BUNDLE;
const helloPath = process.env.ZEPHRA_KIT_HELLO_APP;

test('the kit installs what the engine requires', { skip: !kitPath && 'ZEPHRA_KIT_BUNDLE is not set' }, () => {
  const { context, log } = fakeEngine();
  vm.runInContext(readFileSync(kitPath, 'utf8'), context, { filename: 'zephra-kit.js' });
  const bridge = context.__qzBatchedBridge;
  for (const name of ['callFunctionReturnFlushedQueue', 'invokeCallbackAndReturnFlushedQueue', 'flushedQueue']) {
    assert.equal(typeof bridge[name], 'function', name);
  }
  assert.equal(typeof context.__qzGenNativeModule, 'function');
  assert.equal(typeof context.ErrorUtils.reportFatalError, 'function');
  assert.equal(typeof context.ErrorUtils.reportError, 'function');

  const callFunction = bridge.callFunctionReturnFlushedQueue;
  assert.equal(callFunction('ZPRDeviceEventEmitter', 'emit', ['nothingListens', {}]), null);
  assert.equal(callFunction('JSTimers', 'callTimers', [[1]]), null);
  vm.runInContext('console.warn("from the kit")', context);
  assert.deepEqual(log, [[2, 'from the kit']]);
});

test('an application bundled behind the kit starts through AppRegistry', { skip: !helloPath && 'ZEPHRA_KIT_HELLO_APP is not set' }, async () => {
  const { context, log, pushed } = fakeEngine();
  // The engine's module lookup: one module "Echo" (id 0) with a promise method and an async one.
  let genNativeModule;
  const modules = {};
  context.nativeModuleProxy = new Proxy({}, {
    get(_target, name) {
      if (name !== 'Echo') return null;
      modules.Echo ??= genNativeModule(['Echo', null, ['echo', 'record'], [0]], 0).module;
      return modules.Echo;
    },
  });
  vm.runInContext(readFileSync(helloPath, 'utf8'), context, { filename: 'hello.js' });
  genNativeModule = context.__qzGenNativeModule;
  const bridge = context.__qzBatchedBridge;

  const queue = bridge.callFunctionReturnFlushedQueue('AppRegistry', 'runApplication', ['Hello', { rootTag: 1, initialProps: { name: 'ann' } }]);
  assert.deepEqual(JSON.parse(JSON.stringify(queue)), [[0], [0], [['ann', 0, 1]], 0]);
  assert.deepEqual(log, [[1, 'hello ann on 1']]);

  // The promise settles in a microtask, after the entry point has handed its queue over; the call
  // it makes is pushed to the engine before the engine's drain of microtasks ends.
  assert.equal(bridge.invokeCallbackAndReturnFlushedQueue(0, ['ann!']), null);
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(pushed, [[[0], [1], [['echoed ann!']], 1]]);
  assert.equal(bridge.flushedQueue(), null);

  bridge.callFunctionReturnFlushedQueue('AppRegistry', 'unmountApplicationComponentAtRootTag', [1]);
  assert.deepEqual(log.at(-1), [1, 'goodbye 1']);
});
