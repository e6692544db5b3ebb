// The key-value store from a script: 10,000 setItem calls of 100-character values issued without
// waiting, then 10,000 getItem calls the same way. Prints one line:
//   STORAGE-RESULT {"writes":N,"writeMs":..,"reads":N,"readMs":..,"readUsPerKey":..}
import { AppRegistry, AsyncStorage } from 'zephra-kit';

const kCount = 10000;

function now() {
  const performanceNow = globalThis.nativePerformanceNow;
  return typeof performanceNow === 'function' ? performanceNow() : Date.now();
}

AppRegistry.registerComponent('StorageBench', () => () => {
  const timer = setInterval(() => {}, 50);
  (async () => {
    const value = 'v'.repeat(100);
    const writeStart = now();
    const writes = [];
    for (let i = 0; i < kCount; i += 1) writes.push(AsyncStorage.setItem(`key${i}`, value));
    await Promise.all(writes);
    const writeMs = now() - writeStart;

    const readStart = now();
    const reads = [];
    for (let i = 0; i < kCount; i += 1) reads.push(AsyncStorage.getItem(`key${i}`));
    const values = await Promise.all(reads);
    const readMs = now() - readStart;
    const intact = values.every((read) => read === value);
    console.log(
      `STORAGE-RESULT ${JSON.stringify({ writes: kCount, writeMs, reads: kCount, readMs, readUsPerKey: (readMs * 1000) / kCount, intact })}`,
    );
  })()
    .catch((error) => console.log(`STORAGE-RESULT ${JSON.stringify({ error: error.message })}`))
    .finally(() => clearInterval(timer));
});
