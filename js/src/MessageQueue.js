// The batched bridge: the script half of the call protocol.
//
// Calls to native modules are queued as four parallel parts, [module ids, method ids, argument
// arrays, call id of the first call], and handed to the engine when it asks (the return value of
// the three entry points below) or, when the engine has not asked for a while, pushed through
// nativeFlushQueueImmediate. Callbacks travel as ids: a call's callbacks get ids 2 * callId
// (first) and 2 * callId + 1 (second); invoking either forgets both.

import { now as defaultNow } from './clock.js';

// A queue that has waited this long since the last hand-over is pushed to the engine at the next
// call rather than waiting for the engine to ask.
export const MIN_TIME_BETWEEN_FLUSHES_MS = 5;

const MODULE_IDS = 0;
const METHOD_IDS = 1;
const PARAMS = 2;
const CALL_ID = 3;

export class MessageQueue {
  constructor({ now = defaultNow } = {}) {
    this._now = now;
    this._callID = 0;
    this._queue = [[], [], [], 0];
    this._lastFlush = now();
    this._callbacks = new Map(); // callID -> [first, second]
    this._callableModules = new Map(); // name -> module object
    this._lazyCallableModules = new Map(); // name -> factory
    this._immediatesCallback = null;
    this._errorReporter = null;
    this._inEngineCall = false;
    this._microtaskFlushPending = false;

    // The engine calls these as plain functions, without a receiver.
    this.callFunctionReturnFlushedQueue = this.callFunctionReturnFlushedQueue.bind(this);
    this.invokeCallbackAndReturnFlushedQueue = this.invokeCallbackAndReturnFlushedQueue.bind(this);
    this.flushedQueue = this.flushedQueue.bind(this);
  }

  // Entry points for the engine.

  callFunctionReturnFlushedQueue(module, method, args) {
    return this._asEngineCall(() => this._callFunction(module, method, args));
  }

  invokeCallbackAndReturnFlushedQueue(callbackID, args) {
    return this._asEngineCall(() => this._invokeCallback(callbackID, args));
  }

  _asEngineCall(work) {
    this._inEngineCall = true;
    try {
      this._guard(work);
      return this.flushedQueue();
    } finally {
      this._inEngineCall = false;
    }
  }

  flushedQueue() {
    this._guard(() => {
      if (this._immediatesCallback) this._immediatesCallback();
    });
    const queue = this._queue;
    this._queue = [[], [], [], this._callID];
    this._lastFlush = this._now();
    return queue[MODULE_IDS].length > 0 ? queue : null;
  }

  // Script-side registration.

  registerCallableModule(name, module) {
    this._lazyCallableModules.delete(name);
    this._callableModules.set(name, module);
  }

  registerLazyCallableModule(name, factory) {
    this._callableModules.delete(name);
    this._lazyCallableModules.set(name, factory);
  }

  getCallableModule(name) {
    if (!this._callableModules.has(name) && this._lazyCallableModules.has(name)) {
      const factory = this._lazyCallableModules.get(name);
      this._lazyCallableModules.delete(name);
      this._callableModules.set(name, factory());
    }
    return this._callableModules.get(name) ?? null;
  }

  // Called once per flush, before the queue is handed over (the timers use it for immediates).
  setImmediatesCallback(callback) {
    this._immediatesCallback = callback;
  }

  // Where errors thrown by script functions that the engine called are reported; by default the
  // global ErrorUtils' fatal path, and when there is none they are rethrown to the engine.
  setErrorReporter(reporter) {
    this._errorReporter = reporter;
  }

  // Calls into native modules.

  // Queues an asynchronous call. first and second, when given, are functions the native method
  // receives as its last callback parameters (a promise method's resolve and reject).
  enqueueNativeCall(moduleID, methodID, params, first, second) {
    const args = this._withCallbackIds(params, first, second);
    this._callID += 1;
    this._queue[MODULE_IDS].push(moduleID);
    this._queue[METHOD_IDS].push(methodID);
    this._queue[PARAMS].push(args);

    const flushImmediate = globalThis.nativeFlushQueueImmediate;
    if (typeof flushImmediate !== 'function') return;
    const now = this._now();
    if (now - this._lastFlush >= MIN_TIME_BETWEEN_FLUSHES_MS) {
      this._flushImmediately(flushImmediate, now);
    } else if (!this._inEngineCall && !this._microtaskFlushPending) {
      // A call made outside the engine's entry points (in a promise reaction, which runs after the
      // entry point has handed its queue over) would otherwise wait for the next call into the
      // script, which an idle application may never get.
      this._microtaskFlushPending = true;
      Promise.resolve().then(() => {
        this._microtaskFlushPending = false;
        if (this._queue[MODULE_IDS].length > 0) this._flushImmediately(flushImmediate, this._now());
      });
    }
  }

  _flushImmediately(flushImmediate, now) {
    const queue = this._queue;
    this._queue = [[], [], [], this._callID];
    this._lastFlush = now;
    flushImmediate(queue);
  }

  // Calls a synchronous method and returns its result.
  callNativeSyncHook(moduleID, methodID, params, first, second) {
    const args = this._withCallbackIds(params, first, second);
    this._callID += 1;
    const hook = globalThis.nativeCallSyncHook;
    if (typeof hook !== 'function') {
      throw new Error('Synchronous native calls need nativeCallSyncHook, which the engine has not installed');
    }
    return hook(moduleID, methodID, args);
  }

  // Internals.

  _withCallbackIds(params, first, second) {
    if (!first && !second) return params;
    const args = params.slice();
    if (first) args.push(this._callID * 2);
    if (second) args.push(this._callID * 2 + 1);
    this._callbacks.set(this._callID, [first ?? null, second ?? null]);
    return args;
  }

  _callFunction(module, method, args) {
    const callable = this.getCallableModule(module);
    if (!callable) {
      throw new Error(`Module ${module} is not a registered callable module (calling ${method})`);
    }
    if (typeof callable[method] !== 'function') {
      throw new Error(`Method ${method} does not exist on module ${module}`);
    }
    callable[method](...args);
  }

  _invokeCallback(callbackID, args) {
    const callID = Math.floor(callbackID / 2);
    const pair = this._callbacks.get(callID);
    // A native method may call back more than once, or call both of a pair; only the first call
    // reaches the script.
    if (!pair) return;
    this._callbacks.delete(callID);
    const callback = pair[callbackID % 2];
    if (callback) callback(...args);
  }

  _guard(work) {
    try {
      work();
    } catch (error) {
      const report = this._errorReporter ?? globalThis.ErrorUtils?.reportFatalError;
      if (typeof report !== 'function') throw error;
      report(error);
    }
  }
}
