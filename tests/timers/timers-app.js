// Runs the script's timer functions in the engine and checks what only the engine can show: that
// timeouts are called in the order of their targets (frames and the sleep timer alike), cleared
// timers never run, intervals repeat until cleared, and immediates, animation frames and idle
// callbacks are called. Ends with one line, "TIMERS ok" or "TIMERS wrong: <what>".
import { AppRegistry } from 'zephra-kit';

AppRegistry.registerComponent('TimersCheck', () => () => {
  const seen = [];
  const problems = [];
  let pending = 0;
  const expect = (what) => {
    pending += 1;
    return what;
  };
  const done = (what) => {
    seen.push(what);
    pending -= 1;
    if (pending === 0) finish();
  };
  // Each timeout's target lies between the clock read just before and just after its setTimeout
  // call, plus the delay (the script's wall clock, which the engine reads scheduling times
  // against). On a loaded machine the calls themselves may be far apart, so the order of the
  // delays alone does not give the order of the targets. A timeout that ran before another is
  // wrong only when its earliest possible target is after the other's latest one (whole
  // milliseconds, so 1 ms of slack).
  const targets = new Map();
  const finish = () => {
    const timeouts = seen.filter((what) => what.startsWith('timeout'));
    const outOfOrder = timeouts.some((what, index) => index > 0 && targets.get(timeouts[index - 1]).earliest > targets.get(what).latest + 1);
    if (timeouts.length !== 4 || outOfOrder) {
      const described = timeouts.map((what) => `${what} (target ${targets.get(what).earliest} to ${targets.get(what).latest})`);
      problems.push(`timeouts ran as ${described.join(', ')}`);
    }
    if (seen.includes('cleared')) problems.push('a cleared timeout ran');
    console.log(problems.length === 0 ? 'TIMERS ok' : `TIMERS wrong: ${problems.join('; ')}`);
  };

  for (const delay of [30, 1200, 10, 20]) {
    const name = expect(`timeout ${delay}`);
    const before = Date.now();
    setTimeout(() => done(name), delay);
    targets.set(name, { earliest: before + delay, latest: Date.now() + delay });
  }
  const cleared = setTimeout(() => seen.push('cleared'), 15);
  clearTimeout(cleared);

  const immediate = expect('immediate');
  setImmediate((a, b) => {
    if (a !== 1 || b !== 2) problems.push('setImmediate lost its arguments');
    done(immediate);
  }, 1, 2);

  const frame = expect('frame');
  requestAnimationFrame((time) => {
    if (typeof time !== 'number') problems.push('requestAnimationFrame got no time');
    done(frame);
  });

  const idle = expect('idle');
  requestIdleCallback((deadline) => {
    if (deadline.didTimeout || !(deadline.timeRemaining() >= 0)) problems.push('idle callback got no deadline');
    done(idle);
  });

  const interval = expect('interval');
  let ticks = 0;
  const id = setInterval(() => {
    ticks += 1;
    if (ticks === 3) {
      clearInterval(id);
      setTimeout(() => {
        if (ticks !== 3) problems.push(`a cleared interval ran ${ticks} times`);
        done(interval);
      }, 100);
    }
  }, 20);
  return () => {};
});
