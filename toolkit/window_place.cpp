#include "toolkit/window_place.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "toolkit/screen.hpp"

namespace tk {

void place_window(Interp& interp, const std::string& path, int width, int height, Place where) {
  const Rect area = work_area(interp, path);
  Placement placed = fit_within(area, width, height);
  if (where == Place::centred) {
    placed.x = area.x + area.width / 2 - placed.width / 2;
    placed.y = area.y + area.height / 2 - placed.height / 2;
  }
  interp.call({"wm", "geometry", path, placed.geometry()});
  // The manager's frame is known only once the window is mapped: if the frame then
  // reaches past the work area, shrink and move the window so that it does not. The
  // binding is on a tag of the window's own, first in its list, so that neither the
  // Map of each widget inside it nor a binding of the window's own path meets it.
  auto checked = std::make_shared<bool>(false);
  const std::string tag = interp.command(Callback([&interp, checked, path, width, height] {
    if (*checked) return;
    *checked = true;
    interp.guarded("window placement", [&] {
      const Rect area = work_area(interp, path);
      const std::optional<Rect> outer = outer_rect(interp, path);
      if (!outer || area.contains(*outer)) return;
      const int frame_w = outer->width - std::stoi(interp.call({"winfo", "width", path}));
      const int frame_h = outer->height - std::stoi(interp.call({"winfo", "height", path}));
      Placement p = fit_within(area, width, height, std::max(0, frame_w), std::max(0, frame_h));
      const int outer_w = p.width + std::max(0, frame_w), outer_h = p.height + std::max(0, frame_h);
      p.x = std::clamp(outer->x, area.x, std::max(area.x, area.x + area.width - outer_w));
      p.y = std::clamp(outer->y, area.y, std::max(area.y, area.y + area.height - outer_h));
      interp.call({"wm", "geometry", path, p.geometry()});
    });
  }));
  interp.tie_to_widget(tag, path);
  // The tag's binding goes with the window, mapped or not; the tag is named after the
  // registered command, a fixed word.
  interp.when_destroyed(path, [&interp, tag] {
    try {
      interp.call({"bind", tag, "<Map>", ""});
    } catch (const TclError&) {
      // "." itself is going, and its bindings with it.
    }
  });
  Words tags{Word(tag)};
  for (const std::string& t : interp.call_list({"bindtags", path})) tags.emplace_back(t);
  interp.call({"bindtags", path, Word::list(tags)});
  interp.call({"bind", tag, "<Map>", tag});
}

}  // namespace tk
