// Timer accuracy and idle cost in the running engine. Bundled with the script-side kit and run by
// run-timer-accuracy.sh under zephra-run; the initial property "mode" picks what to measure:
//   "accuracy": timeouts of several delays, one after another, and a 100 ms interval; logs one
//               line "TIMERS-RESULT <json>" with the lateness of each (milliseconds past the
//               requested time on the engine's performance clock);
//   "idle":     one timeout "ms" milliseconds ahead and nothing else: the JavaScript thread should
//               sleep until then;
//   "frames":   an interval of 0 ms, called on every frame (for comparison with "idle").
import { AppRegistry } from 'zephra-kit';

const DELAYS = [0, 1, 5, 10, 16, 33, 50, 100, 250, 500, 1000, 1500];
const REPEATS = 5;
const INTERVAL_MS = 100;
const INTERVAL_TICKS = 20;

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const round = (x) => Math.round(x * 100) / 100;
  return { median: round(sorted[Math.floor(sorted.length / 2)]), max: round(sorted[sorted.length - 1]) };
}

function measureTimeouts(done) {
  const results = {};
  const queue = DELAYS.flatMap((delay) => Array.from({ length: REPEATS }, () => delay));
  const next = () => {
    if (queue.length === 0) return done(results);
    const delay = queue.shift();
    const asked = nativePerformanceNow();
    setTimeout(() => {
      (results[delay] ??= []).push(nativePerformanceNow() - asked - delay);
      next();
    }, delay);
  };
  next();
}

function measureInterval(done) {
  const start = nativePerformanceNow();
  const lateness = [];
  let tick = 0;
  const id = setInterval(() => {
    tick += 1;
    lateness.push(nativePerformanceNow() - start - tick * INTERVAL_MS);
    if (tick === INTERVAL_TICKS) {
      clearInterval(id);
      done(lateness);
    }
  }, INTERVAL_MS);
}

AppRegistry.registerComponent('TimerAccuracy', () => (props) => {
  if (props.mode === 'idle') {
    setTimeout(() => console.log('IDLE-DONE'), props.ms ?? 3000);
  } else if (props.mode === 'frames') {
    setInterval(() => {}, 0);
  } else if (props.mode === 'accuracy') {
    measureTimeouts((timeouts) => {
      measureInterval((interval) => {
        const result = { timeouts: {}, interval: { ...summary(interval), last: Math.round(interval.at(-1) * 100) / 100 } };
        for (const delay of DELAYS) result.timeouts[delay] = summary(timeouts[delay]);
        console.log(`TIMERS-RESULT ${JSON.stringify(result)}`);
      });
    });
  }
  return () => {};
});
