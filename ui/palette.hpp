#pragma once
// The colours every window of Tolvane uses.

namespace ui {

namespace palette {
inline constexpr const char* window = "#1e1e2e";
inline constexpr const char* panel = "#2d2d44";
inline constexpr const char* card = "#3d3d5c";
inline constexpr const char* row = "#4d4d6c";
inline constexpr const char* small_button = "#5d5d7c";
inline constexpr const char* headline = "#00d4ff";
inline constexpr const char* running = "#00ff88";
inline constexpr const char* confirm = "#00d98e";
inline constexpr const char* danger = "#ff6b6b";
// Running, but something the operator must mend (no sound output).
inline constexpr const char* warning = "#ffa500";
inline constexpr const char* info = "#3498db";
inline constexpr const char* text = "#ffffff";
inline constexpr const char* next_row = "#5d6d7c";
// The keyboard focus's ring around a button or field: bright against every dark
// background and every button's colour.
inline constexpr const char* focus_ring = "#ffd700";
}  // namespace palette

}  // namespace ui
