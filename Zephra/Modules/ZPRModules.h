#pragma once

// The module classes of this folder, for the engine's registration list.

namespace zephra {

// Registers ZPRExceptionsManager. Call once, before the first bridge starts.
void ZPRRegisterModulesFolderClasses();

} // namespace zephra
