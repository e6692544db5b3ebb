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

export function createAsyncStorage(nativeModule = () => NativeModules.AsyncLocalStorage) {
  // The reads of this turn: every key once, in order, and each request with its own keys.
  let pendingReads = null;

  function flushReads() {
    const batch = pendingReads;
    pendingReads = null;
    if (!batch) return;
    const native = nativeModule();
    if (!native) {
      for (const request of batch.requests) request.done(missingModuleError());
      return;
    }
    native.multiGet(batch.keys, (errors, pairs) => {
      const values = new Map(Array.isArray(pairs) ? pairs : []);
      for (const request of batch.requests) {
        const answer = pairs == null ? null : request.keys.map((key) => [key, values.get(key) ?? null]);
        request.done(null, errorsFor(errors, request.keys), answer);
      }
    });
  }

  // Settles a promise (and the optional callback) by the native answer, through settle.
  function settler(settle, callback, resolve, reject) {
    return (missing, ...results) => {
      let value;
      try {
        if (missing) throw missing;
        value = settle(...results);
      } catch (error) {
        callback?.(error);
        reject(error);
        return;
      }
      callback?.(null, value);
      resolve(value);
    };
  }

  // Calls the native method with a callback, settling the promise by the callback's arguments.
  function call(method, args, settle, callback) {
    flushReads();
    return new Promise((resolve, reject) => {
      const done = settler(settle, callback, resolve, reject);
      const native = nativeModule();
      if (!native) {
        done(missingModuleError());
        return;
      }
      native[method](...args, (...results) => done(null, ...results));
    });
  }

  // Joins the keys to this turn's multiGet; a list of keys that is not an array goes on its own.
  function read(keys, settle, callback) {
    if (!Array.isArray(keys)) return call('multiGet', [keys], settle, callback);
    return new Promise((resolve, reject) => {
      if (!pendingReads) {
        pendingReads = { keys: [], seen: new Set(), requests: [] };
        Promise.resolve().then(flushReads);
      }
      for (const key of keys) {
        if (pendingReads.seen.has(key)) continue;
        pendingReads.seen.add(key);
        pendingReads.keys.push(key);
      }
      pendingReads.requests.push({ keys, done: settler(settle, callback, resolve, reject) });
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
      return read([key], checked((result) => result[0][1]), callback);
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
      return read(keys, checked((result) => result), callback);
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
