// Milliseconds from the engine's monotonic clock when it is there, else the wall clock.
export function now() {
  const performanceNow = globalThis.nativePerformanceNow;
  return typeof performanceNow === 'function' ? performanceNow() : Date.now();
}
