#pragma once
// The one way a top-level window is placed: at the size it asks for where the work
// area (the screen less the desktop's panels) has room, else as large as that area,
// and kept, frame and all, inside it.
#include <string>

#include "toolkit/interp.hpp"

namespace tk {

enum class Place {
  by_manager,  // where the window manager puts it
  centred,     // in the middle of the work area
};

// Sizes the top-level window width by height where the work area has room, else to the
// work area. Once it is mapped and its manager's frame is known, a frame that reaches
// past the work area shrinks and moves the window so that it does not.
void place_window(Interp& interp, const std::string& toplevel_path, int width, int height,
                  Place where = Place::by_manager);

}  // namespace tk
