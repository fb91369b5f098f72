#pragma once
// The window icon from an ICO file, at the size the screen's scale needs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/interp.hpp"

namespace tk {

// One image of an ICO file, as its directory lists it.
struct IcoImage {
  int width = 0, height = 0;
  size_t entry = 0;             // where its directory entry lies in the file
  size_t offset = 0, size = 0;  // where its data lies in the file
  bool png = false;             // stored as PNG, which Tk's ICO reader cannot read
};

// The images of an ICO file held whole in bytes, in the file's order; those whose data
// lies outside the file are left out. Empty when it is no ICO file.
std::vector<IcoImage> ico_images(std::string_view bytes);

// The images to try, best first, for an icon of `pixels` pixels: those at least that
// large, smallest first, then the smaller ones, largest first. PNG ones are left out.
std::vector<size_t> icon_preference(const std::vector<IcoImage>& images, int pixels);

// A one-image ICO file holding the image of bytes (an ICO file) at `image`. Tk's ICO
// reader (Img 1.4.14, Debian 12) reads the first image of a file reliably, but takes
// later ones from the wrong place in the file at some offsets ("ICO sizes don't match").
std::string single_image_ico(std::string_view bytes, const IcoImage& image);

// Makes the ICO file at path the default icon of the application's windows, in the image
// that suits an icon of `pixels` pixels. Throws TclError when none of its images can be
// shown (no file, no ICO support, a broken file); the file is read whole, up to 4 MiB.
void set_default_icon(Interp& interp, const std::string& path, int pixels);

}  // namespace tk
