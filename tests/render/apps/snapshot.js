// A root filled with green holding a red 100 x 100 box at its top-left corner, for snapshots, and
// a blue cover over everything that is not displayed.
import { AppRegistry, Views } from 'zephra-kit';

AppRegistry.registerComponent('RedBox', () => (props, rootTag) => {
  const fill = Views.createView('ZPRView', rootTag, { flex: 1, backgroundColor: 0xff00ff00 });
  const box = Views.createView('ZPRView', rootTag, { position: 'absolute', left: 0, top: 0, width: 100, height: 100, backgroundColor: 0xffff0000 });
  const cover = Views.createView('ZPRView', rootTag, { display: 'none', position: 'absolute', left: 0, top: 0, right: 0, bottom: 0, backgroundColor: 0xff0000ff });
  Views.setChildren(fill, [box, cover]);
  Views.setChildren(rootTag, [fill]);
});
