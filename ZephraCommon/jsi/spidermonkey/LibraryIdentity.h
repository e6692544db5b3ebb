#pragma once

// Which exact build of a shared library is loaded, for keying data that only that build can read.

#include <string>

namespace zephra::jsi {

// The identity of the loaded object (shared library or executable) that holds address: its GNU
// build id when the object has one ("build-id:<hex>"), else its path, size and modification time.
// Empty when no loaded object holds the address.
std::string libraryIdentity(const void* address);

} // namespace zephra::jsi
