// Script objects for native modules, made from the module configs the engine hands over.
//
// A config is [name, constants, method names, promise method ids, sync method ids], with empty
// trailing parts left off. A method's id is its index among the names. Asynchronous methods take
// up to two trailing functions as callbacks; promise methods return a promise; synchronous methods
// return the native result.

export function createErrorFromErrorData(errorData) {
  const { message, ...extra } = errorData ?? {};
  const error = new Error(message ?? 'Unknown error from a native module');
  return Object.assign(error, extra);
}

function makeMethod(bridge, moduleID, methodID, type) {
  if (type === 'promise') {
    return (...args) =>
      new Promise((resolve, reject) => {
        // The native method's last two parameters are its resolve and reject blocks, in that order.
        bridge.enqueueNativeCall(
          moduleID,
          methodID,
          args,
          (value) => resolve(value),
          (errorData) => reject(createErrorFromErrorData(errorData)),
        );
      });
  }
  return (...args) => {
    const last = args[args.length - 1];
    const secondLast = args[args.length - 2];
    const hasLast = typeof last === 'function';
    const hasSecondLast = hasLast && typeof secondLast === 'function';
    const callbackCount = (hasLast ? 1 : 0) + (hasSecondLast ? 1 : 0);
    const params = args.slice(0, args.length - callbackCount);
    // Callbacks keep the order in which they were passed.
    const first = hasSecondLast ? secondLast : hasLast ? last : null;
    const second = hasSecondLast ? last : null;
    if (type === 'sync') return bridge.callNativeSyncHook(moduleID, methodID, params, first, second);
    bridge.enqueueNativeCall(moduleID, methodID, params, first, second);
    return undefined;
  };
}

// The "__qzGenNativeModule" global: (config, module id) -> { name, module }, or null for no config.
export function createNativeModuleFactory(bridge) {
  return function genNativeModule(config, moduleID) {
    if (!config) return null;
    const [name, constants, methods = [], promiseMethods = [], syncMethods = []] = config;
    const module = {};
    methods.forEach((methodName, methodID) => {
      const type = promiseMethods.includes(methodID) ? 'promise' : syncMethods.includes(methodID) ? 'sync' : 'async';
      module[methodName] = makeMethod(bridge, moduleID, methodID, type);
    });
    Object.assign(module, constants ?? {});
    if (module.getConstants === undefined) {
      module.getConstants = () => constants ?? {};
    }
    return { name, module };
  };
}

// Native modules by name, looked up through the engine's "nativeModuleProxy" at the time of asking.
export const NativeModules = new Proxy(
  {},
  {
    get(_target, name) {
      const proxy = globalThis.nativeModuleProxy;
      return proxy ? proxy[name] : undefined;
    },
  },
);
