// A root filled with green holding a red 100 x 100 box at its top-left corner, for snapshots.
import { AppRegistry, Views } from 'zephra-kit';

AppRegistry.registerComponent('RedBox', () => (props, rootTag) => {
  const fill = Views.createView('ZPRView', rootTag, { flex: 1, backgroundColor: 0xff00ff00 });
  const box = Views.createView('ZPRView', rootTag, { position: 'absolute', left: 0, top: 0, width: 100, height: 100, backgroundColor: 0xffff0000 });
  Views.setChildren(fill, [box]);
  Views.setChildren(rootTag, [fill]);
});
