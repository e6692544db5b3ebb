// "AppRegistry": the script applications by name. The engine starts one with "runApplication"
// (name, { rootTag, initialProps }) and stops the one under a root tag with
// "unmountApplicationComponentAtRootTag".
//
// A registered application is a function (initialProps, rootTag) that starts it; it may return a
// function that stops it again.

export function createAppRegistry() {
  const runnables = new Map(); // name -> run({ rootTag, initialProps })
  const running = new Map(); // root tag -> stop()

  return {
    // componentProvider() gives the application function; it is asked each time the application starts.
    registerComponent(appKey, componentProvider) {
      runnables.set(appKey, ({ rootTag, initialProps }) => componentProvider()(initialProps ?? {}, rootTag));
      return appKey;
    },
    registerRunnable(appKey, run) {
      runnables.set(appKey, run);
      return appKey;
    },
    getAppKeys() {
      return [...runnables.keys()];
    },
    runApplication(appKey, appParameters) {
      const run = runnables.get(appKey);
      if (!run) {
        const known = [...runnables.keys()].join(', ') || 'none';
        throw new Error(`Application "${appKey}" has not been registered (registered: ${known})`);
      }
      const parameters = appParameters ?? {};
      const stop = run(parameters);
      if (typeof stop === 'function' && parameters.rootTag !== undefined) running.set(parameters.rootTag, stop);
    },
    unmountApplicationComponentAtRootTag(rootTag) {
      const stop = running.get(rootTag);
      running.delete(rootTag);
      if (stop) stop();
    },
  };
}

export const AppRegistry = createAppRegistry();
