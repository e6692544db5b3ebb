// AbortController and AbortSignal as the web defines them: a signal is aborted once, with a
// reason (an Error named "AbortError" by default), and tells its "abort" listeners then.

import { EventTarget, makeEvent } from './EventTarget.js';

export function makeAbortError(message = 'The operation was aborted.') {
  const error = new Error(message);
  error.name = 'AbortError';
  return error;
}

export class AbortSignal extends EventTarget {
  constructor() {
    super();
    this.aborted = false;
    this.reason = undefined;
    this.onabort = null;
  }

  throwIfAborted() {
    if (this.aborted) throw this.reason;
  }

  static abort(reason) {
    const controller = new AbortController();
    controller.abort(reason);
    return controller.signal;
  }

  static timeout(milliseconds) {
    const controller = new AbortController();
    setTimeout(() => {
      const error = new Error('The operation timed out.');
      error.name = 'TimeoutError';
      controller.abort(error);
    }, milliseconds);
    return controller.signal;
  }

  _abort(reason) {
    if (this.aborted) return;
    this.aborted = true;
    this.reason = reason === undefined ? makeAbortError() : reason;
    this.dispatchEvent(makeEvent('abort'));
  }
}

export class AbortController {
  constructor() {
    this.signal = new AbortSignal();
  }

  abort(reason) {
    this.signal._abort(reason);
  }
}
