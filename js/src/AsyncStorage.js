// The script's persistent key-value store: a promise API over the native "AsyncLocalStorage"
// module, whose methods take a callback last. Keys and values are strings (store JSON text in
// them). Each function also takes an optional node-style callback (error, result).
//
// A write settles once its data is on disk. When the native module reports errors, the promise is
// rejected with the first one as an Error; a batch's Error carries all of them under `errors`.
//
// Reads issued in the same turn go to the native module as one multiGet, sent when the turn ends
// (a microtask) or, to keep the order of the calls, as soon as any other call is made: a burst of
// getItem calls costs one trip over the bridge instead of one each.

import { NativeModules, createErrorFromErrorData } from './NativeModules.js';

function toError(errors) {
  const list = (Array.isArray(errors) ? errors : [errors]).map((data) => createErrorFromErrorData(data));
  const error = list[0];
  error.errors = list;
  return error;
}

function missingModuleError() {
  return new Error('The native module AsyncLocalStorage is not available');
}

// The errors of a shared multiGet that concern a request for keys: those naming one of its keys,
// and those naming none (they concern the whole call).
function errorsFor(errors, keys) {
  if (!Array.isArray(errors)) return errors;
  const mine = errors.filter((error) => error == null || !('key' in error) || keys.includes(error.key));
  return mine.length > 0 ? mine : null;
}

// Settles a request (its promise and optional node-style callback) with an error or a value.
function settle(request, error, value) {
  if (error) {
    request.callback?.(error);
    request.reject(error);
    return;
  }
  request.callback?.(null, value);
  request.resolve(value);
}

// For the batch methods: errors first, then the result.
const checked = (pick) => (errors, ...rest) => {
  if (errors) throw toError(errors);
  return pick(...rest);
};
const none = () => undefined;

export function createAsyncStorage(nativeModule = () => NativeModules.AsyncLocalStorage) {
  // The reads of this turn: every key once, in order, and the requests. A request for one key
  // (getItem) has `key`; one for a list (multiGet) has `keys`.
  let pendingReads = null;

  function flushReads() {
    const batch = pendingReads;
    pendingReads = null;
    if (!batch) return;
    const native = nativeModule();
    if (!native) {
      for (const request of batch.requests) settle(request, missingModuleError());
      return;
    }
    native.multiGet(batch.keys, (errors, pairs) => {
      const values = new Map(Array.isArray(pairs) ? pairs : []);
      for (const request of batch.requests) {
        const keys = request.keys ?? [request.key];
        const mine = errors ? errorsFor(errors, keys) : null;
        if (mine) settle(request, toError(mine));
        else if (pairs == null) settle(request, null, null);
        else if (request.keys) settle(request, null, keys.map((key) => [key, values.get(key) ?? null]));
        else settle(request, null, values.get(request.key) ?? null);
      }
    });
  }

  // Calls the native method with a callback, settling the promise by the callback's arguments
  // through pick.
  function call(method, args, pick, callback) {
    flushReads();
    return new Promise((resolve, reject) => {
      const request = { resolve, reject, callback };
      const native = nativeModule();
      if (!native) {
        settle(request, missingModuleError());
        return;
      }
      native[method](...args, (...results) => {
        let value;
        try {
          value = pick(...results);
        } catch (error) {
          settle(request, error);
          return;
        }
        settle(request, null, value);
      });
    });
  }

  // Joins a request to this turn's multiGet.
  function read(request) {
    if (!pendingReads) {
      pendingReads = { keys: [], seen: new Set(), requests: [] };
      Promise.resolve().then(flushReads);
    }
    const { keys, seen } = pendingReads;
    for (const key of request.keys ?? [request.key]) {
      if (seen.has(key)) continue;
      seen.add(key);
      keys.push(key);
    }
    pendingReads.requests.push(request);
  }

  return {
    getItem(key, callback) {
      return new Promise((resolve, reject) => read({ key, resolve, reject, callback }));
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
      // A list of keys that is not an array goes on its own, for the native module to refuse.
      if (!Array.isArray(keys)) return call('multiGet', [keys], checked((result) => result), callback);
      return new Promise((resolve, reject) => read({ keys, resolve, reject, callback }));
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
