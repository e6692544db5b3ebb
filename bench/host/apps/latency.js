// The input-latency benchmark's application: one button whose background flips between red and
// blue on every touch that starts on it.
import { AppRegistry, Views } from 'zephra-kit';

const RED = 0xffff0000;
const BLUE = 0xff0000ff;

AppRegistry.registerComponent('Latency', () => (props, rootTag) => {
  let blue = false;
  const button = Views.createView('ZPRView', rootTag, {
    position: 'absolute',
    left: 40,
    top: 100,
    width: 200,
    height: 80,
    backgroundColor: RED,
    onTouchStart: () => {
      blue = !blue;
      Views.updateView(button, { backgroundColor: blue ? BLUE : RED });
    },
  });
  Views.setChildren(rootTag, [button]);
});
