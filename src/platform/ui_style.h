#pragma once
// Widget look for fingers: big hit targets, generous spacing, rounded frames.
namespace platform {

void apply_touch_style(float scale);

}  // namespace platform
