// The call protocol seen from the script: the engine's globals, the module proxy, module configs,
// the host functions' argument checks, every malformed call queue, synchronous calls, callbacks and
// promises.
import { AppRegistry, NativeModules } from 'zephra-kit';
import { messageOf, report } from './report.js';

// Module configs as the engine hands them over, recorded on their way to the kit's factory.
const configs = {};
const generate = globalThis.__qzGenNativeModule;
globalThis.__qzGenNativeModule = (config, moduleID) => {
  if (config) configs[config[0]] = { config, moduleID };
  return generate(config, moduleID);
};

function reportGlobals() {
  const described = (value) => (typeof value === 'function' ? `function/${value.length}` : typeof value);
  report('globals', {
    nativeModuleProxy: described(globalThis.nativeModuleProxy),
    nativeFlushQueueImmediate: described(globalThis.nativeFlushQueueImmediate),
    nativeCallSyncHook: described(globalThis.nativeCallSyncHook),
    globalEvalWithSourceUrl: described(globalThis.globalEvalWithSourceUrl),
    nativeLoggingHook: described(globalThis.nativeLoggingHook),
    nativePerformanceNow: described(globalThis.nativePerformanceNow),
    nativeRequire: described(globalThis.nativeRequire),
    __jsiExecutorDescription: described(globalThis.__jsiExecutorDescription),
    nowIsNumber: typeof globalThis.nativePerformanceNow() === 'number',
  });
}

function reportProxy() {
  const proxy = globalThis.nativeModuleProxy;
  const first = proxy.BridgeProbe;
  let refused = null;
  try {
    proxy.BridgeProbe = {};
  } catch (error) {
    refused = error.message;
  }
  report('proxy', {
    name: proxy.name,
    unknown: proxy.NoSuchModule ?? 'undefined',
    unknownAgain: proxy.NoSuchModule ?? 'undefined',
    redBox: proxy.RedBox ?? 'undefined',
    cached: proxy.BridgeProbe === first,
    refused,
    stillCached: proxy.BridgeProbe === first,
  });
}

function reportConfigs() {
  // Looking a module up makes its config.
  const probe = NativeModules.BridgeProbe;
  const exceptions = NativeModules.ExceptionsManager;
  report('probeConfig', configs.BridgeProbe.config);
  report('exceptionsConfig', configs.ExceptionsManager.config);
  report('probeConstants', { answer: probe.answer, greeting: probe.greeting, fromGetter: probe.getConstants() });
  report('methodKinds', {
    probe: Object.keys(probe).filter((key) => typeof probe[key] === 'function').sort(),
    exceptions: Object.keys(exceptions).filter((key) => typeof exceptions[key] === 'function').sort(),
  });
}

function reportHostFunctionChecks() {
  report('hostFunctionChecks', [
    messageOf(() => globalThis.nativeFlushQueueImmediate()),
    messageOf(() => globalThis.nativeLoggingHook('only one')),
    messageOf(() => globalThis.globalEvalWithSourceUrl()),
    messageOf(() => globalThis.globalEvalWithSourceUrl('6 * 7')),
    messageOf(() => globalThis.globalEvalWithSourceUrl('new Error().fileName', 'named.js')),
  ]);
}

function reportMalformedQueues() {
  const flush = (queue) => messageOf(() => globalThis.nativeFlushQueueImmediate(queue));
  report('malformedQueues', [
    flush(null),
    flush(5),
    flush('queue'),
    flush([[1], [2]]),
    flush([[1], 2, [[]]]),
    flush([[1, 2], [3], [[], []]]),
    flush([[1], [2], [[]], 'x']),
    flush([[1], [2], [[]], 1.5]),
    flush([[1], [2], [5]]),
    flush([[-1], [0], [[]]]),
    flush([[0.5], [0], [[]]]),
    flush([[0], [NaN], [[]]]),
    flush([[4294967296], [0], [[]]]),
  ]);
  report('outOfRangeModule', flush([[4000000], [0], [[]]]));
}

function reportSyncCalls() {
  const probe = NativeModules.BridgeProbe;
  const probeID = configs.BridgeProbe.moduleID;
  const noopID = configs.BridgeProbe.config[2].indexOf('noop');
  const hook = globalThis.nativeCallSyncHook;
  report('syncCalls', [
    messageOf(() => probe.syncEcho({ list: [1, 'two', null, true], nested: { x: 1.5 } })),
    messageOf(() => probe.syncAdd(2, 3.5)),
    messageOf(() => hook(probeID, 0)),
    messageOf(() => hook(probeID, 0, {})),
    messageOf(() => hook(probeID, 999, [])),
    messageOf(() => hook(probeID, noopID, [])),
    messageOf(() => hook(-1, 0, [])),
  ]);
  report('syncOutOfRangeModule', messageOf(() => hook(4000000, 0, [])));
}

function callbacksAndPromises() {
  const probe = NativeModules.BridgeProbe;
  const viaCallback = (call) => new Promise((resolve) => call(resolve));
  return Promise.all([
    viaCallback((done) => probe.echo({ a: [1, 'b'] }, (value) => done(['echo', value]))),
    viaCallback((done) =>
      probe.choose(true, (value) => done(['success', value]), (value) => done(['failure', value])),
    ),
    viaCallback((done) =>
      probe.choose(false, (value) => done(['success', value]), (value) => done(['failure', value])),
    ),
    probe.resolveWith({ resolved: true }).then((value) => ['resolved', value]),
    probe.rejectWith('no luck').then(
      (value) => ['unexpectedly resolved', value],
      (error) => ['rejected', error.message, error.code],
    ),
  ]);
}

AppRegistry.registerComponent('Protocol', () => () => {
  reportGlobals();
  reportProxy();
  reportConfigs();
  reportHostFunctionChecks();
  reportMalformedQueues();
  reportSyncCalls();
  callbacksAndPromises().then((results) => report('callbacksAndPromises', results));
  NativeModules.BridgeProbe.record({ finished: 'protocol' });
});
