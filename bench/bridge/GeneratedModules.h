/*
 * Builds benchmark script text: a prelude that defines __benchDefine and __benchRequire on
 * globalThis, then numbered module definitions appended until the text reaches targetBytes, then a
 * global holding their count. Each definition only stores a factory, and a factory runs the first
 * time its id is required; later requires return the cached module object. The number of modules
 * made is returned through moduleCount.
 */
#pragma once

// Script text for the start-up benchmarks: about targetBytes of module code in the shape bundlers
// give, factories registered at evaluation and required on demand through __benchRequire.

#include <cstddef>
#include <string>

namespace zephra::bench {

// The loop checks the size before each module, so the text overshoots targetBytes by less than one
// module. A target no larger than the prelude gives zero modules.
inline std::string generatedModules(size_t targetBytes, int& moduleCount)
{
    std::string text = "(function () {\n"
                       "  var factories = [], cache = [];\n"
                       "  globalThis.__benchDefine = function (id, factory) { factories[id] = factory; };\n"
                       "  globalThis.__benchRequire = function (id) {\n"
                       "    if (!cache[id]) { var module = {}; factories[id](module); cache[id] = module; }\n"
                       "    return cache[id];\n"
                       "  };\n"
                       "})();\n";
    moduleCount = 0;
    while (text.size() < targetBytes) {
        // Each module's id is also baked into its name, its first value and its loop, so no two
        // module bodies are identical.
        std::string id = std::to_string(moduleCount++);
        text += "__benchDefine(" + id + ", function (module) {\n"
                                        "  var table = { name: 'module-"
            + id + "', values: [" + id + ", 3, 5, 7, 11, 13, 17, 19, 23, 29], flags: { ready: true, cached: false } };\n"
                                         "  function compute(limit) {\n"
                                         "    var total = 0;\n"
                                         "    for (var i = 0; i < limit; i++) total += table.values[i % table.values.length] * (i + "
            + id + ");\n"
                   "    return total;\n"
                   "  }\n"
                   "  function describe(prefix) { return prefix + ':' + table.name + ':' + compute(3) + (table.flags.ready ? '!' : '?'); }\n"
                   "  module.value = compute(5) % 97;\n"
                   "  module.describe = describe;\n"
                   "});\n";
    }
    text += "globalThis.__benchModuleCount = " + std::to_string(moduleCount) + ";\n";
    return text;
}

} // namespace zephra::bench
