#pragma once

namespace zephra {

// Registers the module classes of this folder (the event dispatcher and the timers module) with
// the process's module class list. Call once, with the rest of the engine's list, before the first
// bridge starts.
void ZPRRegisterCoreModuleClasses();

} // namespace zephra
