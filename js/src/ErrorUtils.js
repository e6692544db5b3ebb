// "ErrorUtils": the script's last stop for errors. The global handler receives (error, isFatal);
// the default one reports to the native "ExceptionsManager" module, which ends the process for a
// fatal error.

import { NativeModules } from './NativeModules.js';
import { parseErrorStack } from './parseErrorStack.js';

let exceptionID = 0;

function messageOf(error) {
  if (error instanceof Error) return error.name && error.name !== 'Error' ? `${error.name}: ${error.message}` : error.message;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

// Sends the error to the native exceptions manager; a soft error is also written to the log,
// since the manager drops soft reports.
export function reportToExceptionsManager(error, isFatal) {
  const message = messageOf(error);
  const stack = parseErrorStack(error?.stack);
  if (!isFatal) console.error(error?.stack ? `${message}\n${error.stack}` : message);
  const manager = NativeModules.ExceptionsManager;
  exceptionID += 1;
  if (manager && typeof manager.reportException === 'function') {
    manager.reportException({
      message,
      originalMessage: error instanceof Error ? error.message : null,
      name: error instanceof Error ? error.name : null,
      componentStack: null,
      stack,
      id: exceptionID,
      isFatal,
      extraData: { jsEngine: error?.jsEngine ?? null, rawStack: error?.stack ?? null },
    });
  } else if (manager && isFatal && typeof manager.reportFatalException === 'function') {
    manager.reportFatalException(message, stack, exceptionID);
  } else if (isFatal) {
    console.error(`Unhandled JS Exception: ${message}`);
  }
}

export function createErrorUtils() {
  let globalHandler = reportToExceptionsManager;
  let guardDepth = 0;
  let reporting = false;

  const report = (error, isFatal) => {
    // An error thrown while reporting must not recurse through the handler again.
    if (reporting) {
      console.error(`Error while reporting an error: ${messageOf(error)}`);
      return;
    }
    reporting = true;
    try {
      globalHandler(error, isFatal);
    } finally {
      reporting = false;
    }
  };

  const ErrorUtils = {
    setGlobalHandler(handler) {
      globalHandler = handler;
    },
    getGlobalHandler() {
      return globalHandler;
    },
    reportError(error) {
      report(error, false);
    },
    reportFatalError(error) {
      report(error, true);
    },
    applyWithGuard(fn, context, args) {
      try {
        guardDepth += 1;
        return fn.apply(context, args ?? []);
      } catch (error) {
        ErrorUtils.reportError(error);
        return undefined;
      } finally {
        guardDepth -= 1;
      }
    },
    applyWithGuardIfNeeded(fn, context, args) {
      return ErrorUtils.inGuard() ? fn.apply(context, args ?? []) : ErrorUtils.applyWithGuard(fn, context, args);
    },
    inGuard() {
      return guardDepth > 0;
    },
    guard(fn) {
      if (typeof fn !== 'function') return null;
      return function guarded(...args) {
        return ErrorUtils.applyWithGuard(fn, this, args);
      };
    },
  };
  return ErrorUtils;
}
