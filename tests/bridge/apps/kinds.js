// One application for every bundle kind: it says which kind it runs from and talks to a native
// module. In an indexed RAM bundle, module 1 is loaded on demand through "nativeRequire".
import { AppRegistry, NativeModules } from 'zephra-kit';
import { report } from './report.js';

AppRegistry.registerComponent('Kinds', () => (initialProps, rootTag) => {
  let kind = 'plain or bytecode';
  if (typeof globalThis.nativeRequire === 'function') {
    globalThis.nativeRequire(1);
    kind = globalThis.ramModuleOne ?? 'ram module 1 missing';
  }
  report('started', { initialProps, rootTag, kind, engine: Error.prototype.jsEngine !== undefined });
  NativeModules.BridgeProbe.resolveWith(initialProps.token).then((value) => report('roundTrip', value));
});

// Needs no native module: for runs of plain zephra-run.
AppRegistry.registerComponent('Quiet', () => () => {
  report('quiet', true);
});

// Functions first called from a timer, long after the bundle ran: in a bytecode bundle they are
// still lazy then, and compile from the source text the bundle carries.
function makeCounter(step) {
  let total = 0;
  function add(times) {
    for (let i = 0; i < times; i++) total += step;
    return total;
  }
  function failPast(limit) {
    if (total > limit) throw new RangeError(`total ${total} is past ${limit}`);
    return total;
  }
  return { add, failPast };
}

AppRegistry.registerComponent('Lazy', () => () => {
  const counter = makeCounter(7);
  setTimeout(() => {
    const added = counter.add(6);
    let error = null;
    try {
      counter.failPast(10);
    } catch (e) {
      error = { name: e.name, message: e.message, frames: e.stack.split('\n').slice(0, 2) };
    }
    report('lazy', { added, error, firstLine: counter.add.toString().split('\n')[0] });
  }, 200);
});
