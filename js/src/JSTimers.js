// The script's timers: timeouts, intervals, immediates, animation frames and idle callbacks. The
// script keeps the callbacks; the native "Timing" module is told only an id, a duration, when the
// request was made and whether it repeats, and calls back through the script module "JSTimers":
// "callTimers" with the ids that are due (earliest first, once per frame) and
// "callIdleCallbacks" with the start of a frame that has time left.

import { now as performanceNow } from './clock.js';
import { NativeModules } from './NativeModules.js';

// The frame length the idle deadline is measured against, in milliseconds.
export const FRAME_DURATION_MS = 1000 / 60;

function toDelay(value) {
  const delay = Number(value);
  return Number.isFinite(delay) && delay > 0 ? delay : 0;
}

function checkCallback(callback, name) {
  if (typeof callback !== 'function') throw new TypeError(`${name} needs a function, got ${typeof callback}`);
}

// One set of timers over one native "Timing" module. `getTiming` returns the module (looked up at
// each use, so the engine may provide it late); `wallNow` is the clock the native side reads
// scheduling times against (milliseconds since 1970); `reportError` receives errors of callbacks
// after the first of one call.
export function createTimers({
  getTiming = () => NativeModules.Timing,
  wallNow = () => Date.now(),
  now = performanceNow,
  reportError = (error) => globalThis.ErrorUtils?.reportError?.(error),
} = {}) {
  const timers = new Map(); // id -> { callback, args, repeats, kind }
  const idleCallbacks = new Map(); // id -> { callback, timeoutId }
  let nextId = 1;
  let sendingIdleEvents = false;

  function timing() {
    const module = getTiming();
    if (!module) throw new Error('The native module "Timing" is not available');
    return module;
  }

  function create(kind, callback, delay, repeats, args) {
    const id = nextId++;
    timers.set(id, { callback, args, repeats, kind });
    timing().createTimer(id, delay, wallNow(), repeats);
    return id;
  }

  function clear(id, kind) {
    const timer = timers.get(id);
    if (!timer || (kind && timer.kind !== kind)) return;
    timers.delete(id);
    timing().deleteTimer(id);
  }

  function updateIdleEvents() {
    const wanted = idleCallbacks.size > 0;
    if (wanted === sendingIdleEvents) return;
    sendingIdleEvents = wanted;
    timing().setSendIdleEvents(wanted);
  }

  // Runs every callback, then throws the first error; the others are reported.
  function runAll(calls) {
    const errors = [];
    for (const call of calls) {
      try {
        call();
      } catch (error) {
        errors.push(error);
      }
    }
    for (const error of errors.slice(1)) reportError(error);
    if (errors.length > 0) throw errors[0];
  }

  const api = {
    setTimeout(callback, delay, ...args) {
      checkCallback(callback, 'setTimeout');
      return create('timeout', callback, toDelay(delay), false, args);
    },
    clearTimeout(id) {
      clear(id, 'timeout');
    },
    setInterval(callback, delay, ...args) {
      checkCallback(callback, 'setInterval');
      return create('timeout', callback, toDelay(delay), true, args);
    },
    clearInterval(id) {
      clear(id, 'timeout');
    },
    // Zero-duration timers are called back by the engine at once, without waiting for a frame.
    setImmediate(callback, ...args) {
      checkCallback(callback, 'setImmediate');
      return create('immediate', callback, 0, false, args);
    },
    clearImmediate(id) {
      const timer = timers.get(id);
      if (timer?.kind === 'immediate') timers.delete(id);
    },
    // A 1 ms timer falls due on the next frame; the callback gets the time of the call.
    requestAnimationFrame(callback) {
      checkCallback(callback, 'requestAnimationFrame');
      return create('frame', callback, 1, false, []);
    },
    cancelAnimationFrame(id) {
      clear(id, 'frame');
    },
    requestIdleCallback(callback, options) {
      checkCallback(callback, 'requestIdleCallback');
      const id = nextId++;
      const entry = { callback, timeoutId: null };
      idleCallbacks.set(id, entry);
      const timeout = toDelay(options?.timeout);
      if (timeout > 0) {
        entry.timeoutId = create(
          'idleTimeout',
          () => {
            if (!idleCallbacks.delete(id)) return;
            updateIdleEvents();
            callback({ didTimeout: true, timeRemaining: () => 0 });
          },
          timeout,
          false,
          [],
        );
      }
      updateIdleEvents();
      return id;
    },
    cancelIdleCallback(id) {
      const entry = idleCallbacks.get(id);
      if (!entry) return;
      idleCallbacks.delete(id);
      if (entry.timeoutId !== null) clear(entry.timeoutId, 'idleTimeout');
      updateIdleEvents();
    },

    // The "JSTimers" script module the engine calls.
    callTimers(ids) {
      // Looked up one at a time: a callback may clear a timer that is due later in the same call.
      runAll(
        ids.map((id) => () => {
          const timer = timers.get(id);
          if (!timer) return; // Cleared after the engine decided to call it.
          if (!timer.repeats) timers.delete(id);
          if (timer.kind === 'frame') timer.callback(now());
          else timer.callback(...timer.args);
        }),
      );
    },
    callIdleCallbacks(frameTime) {
      const deadline = {
        didTimeout: false,
        timeRemaining: () => Math.max(0, frameTime + FRAME_DURATION_MS - now()),
      };
      // The callbacks requested so far, each once; those requested meanwhile wait for the next frame.
      const calls = [...idleCallbacks].map(([id, entry]) => () => {
        if (idleCallbacks.get(id) !== entry) return; // Cancelled by an earlier callback.
        idleCallbacks.delete(id);
        if (entry.timeoutId !== null) clear(entry.timeoutId, 'idleTimeout');
        entry.callback(deadline);
      });
      try {
        runAll(calls);
      } finally {
        updateIdleEvents();
      }
    },
    pendingTimerCount() {
      return timers.size + idleCallbacks.size;
    },
  };
  return api;
}

const defaultTimers = createTimers();

export const JSTimers = {
  callTimers: (ids) => defaultTimers.callTimers(ids),
  callIdleCallbacks: (frameTime) => defaultTimers.callIdleCallbacks(frameTime),
};

// The functions the kit installs as globals.
export const timerFunctions = {
  setTimeout: defaultTimers.setTimeout,
  clearTimeout: defaultTimers.clearTimeout,
  setInterval: defaultTimers.setInterval,
  clearInterval: defaultTimers.clearInterval,
  setImmediate: defaultTimers.setImmediate,
  clearImmediate: defaultTimers.clearImmediate,
  requestAnimationFrame: defaultTimers.requestAnimationFrame,
  cancelAnimationFrame: defaultTimers.cancelAnimationFrame,
  requestIdleCallback: defaultTimers.requestIdleCallback,
  cancelIdleCallback: defaultTimers.cancelIdleCallback,
};
