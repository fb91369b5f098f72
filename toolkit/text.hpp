#pragma once
// Text crossing between the program (standard UTF-8) and Tcl 8.6 (its own
// modified UTF-8: NUL as C0 80, characters above U+FFFF as surrogate pairs).
#include <string>
#include <string_view>

struct Tcl_Obj;

namespace tk {

// A new Tcl object (reference count 0) holding the given UTF-8 text.
Tcl_Obj* to_tcl(std::string_view utf8);

// The text of a Tcl object as well-formed UTF-8: surrogate pairs joined,
// C0 80 turned back into NUL, anything unpaired or malformed replaced by U+FFFD.
std::string from_tcl(Tcl_Obj* obj);

// The repair pass of from_tcl, on bytes already converted by Tcl.
std::string repair_utf8(std::string_view bytes);

// How many characters a label showing text from the file or the operator takes
// before the rest is elided. X11 window sizes are 16-bit: a label as wide (or,
// through newlines and wrapping, as tall) as 32,767 pixels fails at the X server.
// 150 characters keep such a label within about a third of that in the fonts
// these labels use (up to 12 points bold), even of tabs or the widest glyphs,
// and keep whole any name or path a school uses. (The header's larger title is
// held to the header's width by its fixed-size frame.)
inline constexpr size_t kLabelChars = 150;
// How many characters a message box shows of its text. A message box wraps its
// text at three inches, so a long text makes it tall: a name of tens of thousands
// of characters quoted in one would pass X's 32,767 pixels. This many characters
// stay far below that.
inline constexpr size_t kMessageChars = 4 * kLabelChars;

// The text itself if it has at most max_chars characters; otherwise its first
// max_chars - 1 characters and "…". Cuts between characters, never inside one.
std::string elide(std::string_view utf8, size_t max_chars = kLabelChars);

}  // namespace tk
