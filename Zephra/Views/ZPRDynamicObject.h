#pragma once

// An object value built from its entries in the order given, for the bodies of events and
// callbacks (and the props of tests).
//
// Threading: a pure function; any thread.

#include "dynamic/dynamic.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace zephra {

inline dynamic ZPRObjectOf(std::initializer_list<std::pair<std::string, dynamic>> entries)
{
    dynamic object = dynamic::object();
    for (const auto& [key, value] : entries)
        object.insert(key, value);
    return object;
}

} // namespace zephra
