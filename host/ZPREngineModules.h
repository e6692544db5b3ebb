#pragma once

// The engine's registration list: every module class the engine itself provides, registered in a
// fixed order (which decides module ids). Hosts call it once at start, before the first bridge.

namespace zephra {

// Registers the engine's module classes; later calls do nothing.
void ZPRRegisterEngineModuleClasses();

} // namespace zephra
