// Applications that receive scripted touches (zephra-run --events), one per behaviour. Each
// reports what the script received on its log as "key=JSON" lines.
import { AppRegistry, Views } from 'zephra-kit';

function report(key, value) {
  console.log(`${key}=${JSON.stringify(value === undefined ? null : value)}`);
}

// What a test checks of a touch record.
const recordOf = ({ identifier, target, pageX, pageY, locationX, locationY, timestamp }) => ({
  identifier,
  target,
  pageX,
  pageY,
  locationX,
  locationY,
  timestamp,
});

const RED = 0xffff0000;
const GREEN = 0xff00ff00;

// A red button at (40, 100), 200 x 80, under a plain root; a tap turns it green.
AppRegistry.registerComponent('Tap', () => (props, rootTag) => {
  const button = Views.createView('ZPRView', rootTag, {
    position: 'absolute',
    left: 40,
    top: 100,
    width: 200,
    height: 80,
    backgroundColor: RED,
    onTouchStart: (event) => report('start', { ...recordOf(event.nativeEvent), changed: event.nativeEvent.changedTouches.length }),
    onTouchEnd: (event) => report('end', { ...recordOf(event.nativeEvent), changed: event.nativeEvent.changedTouches.length }),
    onPress: () => {
      Views.updateView(button, { backgroundColor: GREEN });
      report('pressed', true);
    },
  });
  Views.setChildren(rootTag, [button]);
  report('button', button);
});

// Every touch event as [type, identifiers of all touches, changed indexes, pageX of each touch].
function reportAllTouches(rootTag, onFirstStart) {
  const area = Views.createView('ZPRView', rootTag, { flex: 1 });
  Views.setChildren(rootTag, [area]);
  let first = true;
  const log = (type) => (event) => {
    const { touches, changedTouches } = event.nativeEvent;
    // Touch handlers run once per changed finger: report each event once, by its first one.
    if (event.nativeEvent.identifier !== changedTouches[0].identifier) return;
    report('touches', [
      type,
      touches.map((touch) => touch.identifier),
      changedTouches.map((touch) => touches.indexOf(touch)),
      touches.map((touch) => touch.pageX),
    ]);
    if (type === 'start' && first) {
      first = false;
      onFirstStart?.();
    }
  };
  Views.updateView(area, { onTouchStart: log('start'), onTouchMove: log('move'), onTouchEnd: log('end'), onTouchCancel: log('cancel') });
}

AppRegistry.registerComponent('Fingers', () => (props, rootTag) => reportAllTouches(rootTag));

// The first touch keeps the script busy for a while, so the moves that follow queue up natively.
AppRegistry.registerComponent('BusyMoves', () => (props, rootTag) =>
  reportAllTouches(rootTag, () => {
    const until = Date.now() + (props.busyMs ?? 600);
    while (Date.now() < until);
  }),
);

// Reports how it was started; the reload test replaces this bundle with one whose GENERATION
// differs. The first generation shows two views, the second one.
const GENERATION = 'first';
AppRegistry.registerComponent('Reload', () => (initialProps, rootTag) => {
  const heights = GENERATION === 'first' ? [10, 20] : [77];
  const views = heights.map((height) => Views.createView('ZPRView', rootTag, { height }));
  Views.setChildren(rootTag, views);
  report('ran', { generation: GENERATION, rootTag, initialProps });
  return () => report('stopped', { generation: GENERATION, rootTag });
});
