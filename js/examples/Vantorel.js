// The example application. Until the engine has views it shows its life on the log: it starts,
// counts a few animation frames and timer ticks, and then goes quiet, so that
// `zephra-run --until-idle` ends on its own.
import { AppRegistry } from 'zephra-kit';

AppRegistry.registerComponent('Vantorel', () => (initialProps, rootTag) => {
  const started = globalThis.nativePerformanceNow();
  const elapsed = () => `${Math.round(globalThis.nativePerformanceNow() - started)} ms`;
  console.log(`Vantorel started on root ${rootTag} with ${JSON.stringify(initialProps)}`);

  let frames = 0;
  const onFrame = () => {
    frames += 1;
    if (frames < 10) requestAnimationFrame(onFrame);
    else console.log(`10 animation frames after ${elapsed()}`);
  };
  requestAnimationFrame(onFrame);

  let ticks = 0;
  const interval = setInterval(() => {
    ticks += 1;
    console.log(`tick ${ticks} after ${elapsed()}`);
    if (ticks === 3) {
      clearInterval(interval);
      setTimeout(() => console.log(`Vantorel is done after ${elapsed()}; nothing is scheduled any more`), 50);
    }
  }, 100);
});
