#pragma once

// One key pressed on a keyboard, as the window system reports it: the key's name ("Enter",
// "Backspace", "Tab", "Escape", "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End",
// "Delete", or the character it types, such as "a") and the modifiers held. The characters a key
// types reach responders separately, as text input.

#include <string>

namespace zephra {

struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
    friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

struct KeyPress {
    std::string key;
    KeyModifiers modifiers;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

} // namespace zephra
