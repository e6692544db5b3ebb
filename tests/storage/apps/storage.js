// Two applications over one store: "StoreValues" writes, "ReadValues" (in a later run) reads back.
// Each keeps a timer running until it has reported, so that a run until idle waits for it.
import { AppRegistry, AsyncStorage } from 'zephra-kit';

function report(key, value) {
  console.log(`${key}=${JSON.stringify(value === undefined ? null : value)}`);
}

function keepRunningUntil(promise) {
  const timer = setInterval(() => {}, 10);
  promise
    .catch((error) => report('failed', { message: error.message, key: error.key ?? null }))
    .finally(() => clearInterval(timer));
}

export const longText = 'x'.repeat(2000);

AppRegistry.registerComponent('StoreValues', () => () => {
  keepRunningUntil(
    (async () => {
      await AsyncStorage.setItem('short', 'hello');
      await AsyncStorage.setItem('long', longText);
      await AsyncStorage.multiSet([
        ['unicode', 'caf\u00e9 \u{1F600}'],
        ['json', JSON.stringify({ a: { c: 2 }, d: 3 })],
        ['doomed', 'bye'],
      ]);
      await AsyncStorage.mergeItem('json', JSON.stringify({ a: { b: 1 } }));
      await AsyncStorage.removeItem('doomed');
      const refused = await AsyncStorage.setItem('', 'nothing').then(
        () => null,
        (error) => error.message,
      );
      report('stored', { refused });
    })(),
  );
});

AppRegistry.registerComponent('ReadValues', () => () => {
  keepRunningUntil(
    (async () => {
      const keys = (await AsyncStorage.getAllKeys()).sort();
      const values = await AsyncStorage.multiGet(keys);
      report('read', {
        keys,
        short: await AsyncStorage.getItem('short'),
        longIsIntact: (await AsyncStorage.getItem('long')) === longText,
        unicode: await AsyncStorage.getItem('unicode'),
        json: JSON.parse(await AsyncStorage.getItem('json')),
        doomed: await AsyncStorage.getItem('doomed'),
        pairs: values.length,
      });
    })(),
  );
});
