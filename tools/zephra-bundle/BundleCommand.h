#pragma once

// The work of zephra-bundle, apart from its main() so that tests can run it:
//
//   zephra-bundle ram --startup START.js --modules DIR OUT.jsbundle
//   zephra-bundle bytecode IN.js OUT.jsbundle
//
// The output file is written whole or not at all (a temporary file renamed into place).

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace zephra {

// Turns script text into the runtime's prepared bytes (one bytecode bundle unit). Throws with a
// message the tool prints when the text does not compile.
using ScriptPreparer = std::function<std::string(const std::string& text, const std::string& sourceURL)>;

// Runs the command line (without the program name). Errors go to errors, one line each.
// Exit status: 0 written, 1 the inputs could not be read or turned into a bundle, 2 bad usage.
// Without a preparer the bytecode mode reports that it is not available.
int runBundleCommand(const std::vector<std::string>& arguments, std::ostream& errors, const ScriptPreparer& preparer);

} // namespace zephra
