// The application of the start-up benchmark. The benchmark appends generated modules to its
// bundle (about 1.2 MB of code, of which a tenth runs at start); the application requires them
// and says when it is done.
import { AppRegistry } from 'zephra-kit';

AppRegistry.registerComponent('Startup', () => () => {
  const require = globalThis.__benchRequire;
  let checksum = 0;
  if (typeof require === 'function') {
    for (let id = 0; id < globalThis.__benchModuleCount; id += 10) checksum += require(id).value;
  }
  console.log(`startup-done checksum=${checksum}`);
});
