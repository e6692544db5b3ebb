// Reports to the exceptions manager, and errors thrown where the engine called in; one
// application per path, chosen with --module.
import { AppRegistry, NativeModules } from 'zephra-kit';
import { report } from './report.js';

const frame = { methodName: 'render', file: '/app/seg-3.js', lineNumber: 10, column: 4 };

AppRegistry.registerComponent('SoftReports', () => () => {
  const manager = NativeModules.ExceptionsManager;
  manager.reportSoftException('a soft one', [frame], 1);
  manager.updateExceptionMessage('an update', [frame], 1);
  manager.dismissRedbox();
  manager.reportException({ message: 'a soft report', id: 2, stack: [frame], isFatal: false, extraData: { a: 1 } });
  // The probe answers after the manager's calls have been handed over.
  NativeModules.BridgeProbe.resolveWith('after the soft reports').then((value) => report('stillRunning', value));
});

AppRegistry.registerComponent('FatalReport', () => () => {
  NativeModules.ExceptionsManager.reportFatalException('a fatal one', [frame], 3);
});

AppRegistry.registerComponent('UnhandledReport', () => () => {
  NativeModules.ExceptionsManager.reportUnhandledException('an unhandled one', [frame]);
});

AppRegistry.registerComponent('FatalStructuredReport', () => () => {
  NativeModules.ExceptionsManager.reportException({ message: 'a structured one', id: 4, stack: [frame], isFatal: true });
});

AppRegistry.registerComponent('ThrowInCall', () => () => {
  throw new Error('thrown in runApplication');
});

AppRegistry.registerComponent('ThrowInCallback', () => () => {
  NativeModules.BridgeProbe.echo('x', () => {
    throw new TypeError('thrown in a callback');
  });
});

AppRegistry.registerComponent('ThrowPastErrorUtils', () => () => {
  // With a global handler that throws as well, the error reaches the engine itself.
  globalThis.ErrorUtils.setGlobalHandler((error) => {
    throw error;
  });
  throw new Error('escaped to the engine');
});

AppRegistry.registerComponent('UnhandledRejection', () => () => {
  function refuse() {
    return Promise.reject(new Error('nobody handles this'));
  }
  refuse();
  // Handled, if only by a later job of the same turn: not reported.
  const late = Promise.reject(new Error('handled by a later job'));
  Promise.resolve().then(() => late.catch(() => {}));
  NativeModules.BridgeProbe.resolveWith('after the rejections').then((value) => report('stillRunning', value));
});
