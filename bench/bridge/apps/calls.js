// The call benchmarks, run by the test host (which has the probe module with its no-op method).
import { AppRegistry, BatchedBridge, NativeModules } from 'zephra-kit';

const now = () => globalThis.nativePerformanceNow();
// Hands the calls queued so far to the engine now, as a batch.
const flush = () => {
  const queue = BatchedBridge.flushedQueue();
  if (queue) globalThis.nativeFlushQueueImmediate(queue);
};

// A no-op method called `total` times in batches of `batch`; the clock stops when a promise sent
// after the last batch comes back, so every call has run on the module's queue by then.
AppRegistry.registerComponent('Throughput', () => ({ total = 1000000, batch = 100 }) => {
  const probe = NativeModules.BridgeProbe;
  const start = now();
  for (let sent = 0; sent < total; sent += batch) {
    for (let i = 0; i < batch; i += 1) probe.noop();
    flush();
  }
  probe.resolveWith('done').then(() => {
    const seconds = (now() - start) / 1000;
    console.log(`throughput calls=${total} seconds=${seconds} callsPerSecond=${Math.round(total / seconds)}`);
  });
  flush();
});

// A promise method called `count` times one after another: each time from the call to its `then`.
AppRegistry.registerComponent('RoundTrip', () => ({ count = 2000 }) => {
  const probe = NativeModules.BridgeProbe;
  const samples = [];
  const next = (i) => {
    const start = now();
    probe.resolveWith(i).then(() => {
      samples.push(now() - start);
      if (i + 1 < count) {
        next(i + 1);
        return;
      }
      samples.sort((a, b) => a - b);
      const at = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))] * 1000;
      console.log(`roundtrip count=${count} p50us=${at(0.5).toFixed(1)} p90us=${at(0.9).toFixed(1)} p99us=${at(0.99).toFixed(1)}`);
    });
    // Calls made in a `then` wait for the next flush; the benchmark sends each one at once.
    flush();
  };
  next(0);
});
