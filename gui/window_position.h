#pragma once

namespace vandrel {

// Top-left corner of a window placed in the middle of the screen.
struct WindowPosition {
    int x;
    int y;
};

// screen / 2 - window / 2 on each axis, exact and then truncated toward zero, so a window
// larger than the screen gets a negative coordinate and an odd screen drops its half pixel.
constexpr WindowPosition centre_position(int screen_width, int screen_height, int window_width,
                                         int window_height)
{
    // (s - w) / 2 equals s / 2 - w / 2 exactly; integer division truncates toward zero.
    return {(screen_width - window_width) / 2, (screen_height - window_height) / 2};
}

} // namespace vandrel
