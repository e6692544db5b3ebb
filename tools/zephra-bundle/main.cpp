// zephra-bundle: makes bundle files (see BundleCommand.h for the command line).

#include "tools/zephra-bundle/BundleCommand.h"
#include "tools/zephra-bundle/RuntimePreparer.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return zephra::runBundleCommand(arguments, std::cerr, zephra::runtimeScriptPreparer());
}
