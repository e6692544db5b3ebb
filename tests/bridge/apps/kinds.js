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
