#pragma once
// What the console's status line says: whether the bells run, whether a sound played
// now would be heard, and how the latest bell since START went.
#include <optional>
#include <string>

namespace console {

struct RunStatus {
  bool running = false;
  // No output a sound could be heard on (no speaker, a silent sound server), until a
  // sound starts or the output is found again.
  bool no_output = false;
  // The latest bell rung since START, and whether it was heard (or, until its outcome
  // comes, is ringing).
  std::optional<std::string> bell;
  bool heard = true;
};

struct StatusLine {
  std::string text;
  const char* colour;
};

// "System Stopped" in red; "System Running" in green, or "System Running: no sound
// output" in orange; "🔔 {bell}" in green; "🔇 {bell}: not heard" in red, with a line
// "No sound output" while that lasts. The bell's name is elided as the list elides.
StatusLine status_line(const RunStatus& status);

}  // namespace console
