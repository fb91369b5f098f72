#pragma once
// Text shown whole where it has room, and elided to the room there is where it has not.
#include <string>
#include <string_view>

#include "toolkit/widget.hpp"

namespace tk {

// Shows prefix followed by text in the label, text elided as tk::elide elides it (never
// past tk::kLabelChars), keeping as many of its characters as leave the label asking
// for no more than width by height pixels; at least its first character and "…".
void show_elided_to_fit(const Widget& label, std::string_view prefix, std::string_view text,
                        int width, int height);

// The text of a label or button whose -width counts characters, elided as tk::elide
// elides it to as many characters as its room holds in its font (a character's room is
// the width of "0", as Tk counts it): at least its first character and "…".
std::string elided_to_room(const Widget& label, std::string_view text);

}  // namespace tk
