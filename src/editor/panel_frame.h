#pragma once
// What the two side panels share: a place given by the screen's layout, moved by a drag handle
// (a double tap puts it back), drawn as one ImGui window with a scrolling body.
#include <string>

#include "play/play_view.h"
#include "shell/widgets.h"

namespace editor::ui {

// The grip across a panel's top: a double tap resets the panel. True on the frame the grip is
// pressed; the screen then moves the panel from its own pointer events until the release (the
// widgets' idea of a held pointer is not to be trusted in every window). `now` is the frame
// clock in seconds.
bool drag_handle(const char* id, shell::MoveButton& handle, float width, double now);
// Offsets that keep a panel placed at r reachable: a strip of it stays inside the window.
shell::MoveButton::Vec drag_low(const play::Rect& r);
shell::MoveButton::Vec drag_high(const play::Rect& r);

// Opens the panel's window at `r` moved by `offset`, faded by `alpha`. Always pair with
// end_panel().
void begin_panel(const char* id, const play::Rect& r, shell::MoveButton::Vec offset, float alpha);
void end_panel();

// A row of section tabs across `width`, the current one gold; returns the tab pressed or -1.
int section_tabs(const char* const* names, int count, int current, float width);

// Inside a panel's scrolling body: a thin bar at its right edge while there is more than it
// shows, so a charter knows to drag it.
void scroll_hint();

// Height of a panel row: a finger's size, but compact enough for a phone in landscape.
float row_height();

}  // namespace editor::ui
