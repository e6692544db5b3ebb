// The script's persistent key-value store: a promise API over the native "AsyncLocalStorage"
// module, whose methods take a callback last. Keys and values are strings (store JSON text in
// them). Each function also takes an optional node-style callback (error, result).
//
// A write settles once its data is on disk. When the native module reports errors, the promise is
// rejected with the first one as an Error; a batch's Error carries all of them under `errors`.

import { NativeModules, createErrorFromErrorData } from './NativeModules.js';

function toError(errors) {
  const list = (Array.isArray(errors) ? errors : [errors]).map((data) => createErrorFromErrorData(data));
  const error = list[0];
  error.errors = list;
  return error;
}

export function createAsyncStorage(nativeModule = () => NativeModules.AsyncLocalStorage) {
  // Calls the native method with a callback, settling the promise by the callback's arguments.
  function call(method, args, settle, callback) {
    return new Promise((resolve, reject) => {
      const native = nativeModule();
      if (!native) {
        const error = new Error('The native module AsyncLocalStorage is not available');
        callback?.(error);
        reject(error);
        return;
      }
      native[method](...args, (...results) => {
        let value;
        try {
          value = settle(...results);
        } catch (error) {
          callback?.(error);
          reject(error);
          return;
        }
        callback?.(null, value);
        resolve(value);
      });
    });
  }

  // For the batch methods: errors first, then the result.
  const checked = (pick) => (errors, ...rest) => {
    if (errors) throw toError(errors);
    return pick(...rest);
  };
  const none = () => undefined;

  return {
    getItem(key, callback) {
      return call('multiGet', [[key]], checked((result) => result[0][1]), callback);
    },
    setItem(key, value, callback) {
      return call('multiSet', [[[key, value]]], checked(none), callback);
    },
    removeItem(key, callback) {
      return call('multiRemove', [[key]], checked(none), callback);
    },
    mergeItem(key, value, callback) {
      return call('multiMerge', [[[key, value]]], checked(none), callback);
    },
    clear(callback) {
      return call('clear', [], checked(none), callback);
    },
    getAllKeys(callback) {
      return call('getAllKeys', [], checked((keys) => keys), callback);
    },
    multiGet(keys, callback) {
      return call('multiGet', [keys], checked((result) => result), callback);
    },
    multiSet(keyValuePairs, callback) {
      return call('multiSet', [keyValuePairs], checked(none), callback);
    },
    multiRemove(keys, callback) {
      return call('multiRemove', [keys], checked(none), callback);
    },
    multiMerge(keyValuePairs, callback) {
      return call('multiMerge', [keyValuePairs], checked(none), callback);
    },
  };
}

export const AsyncStorage = createAsyncStorage();
