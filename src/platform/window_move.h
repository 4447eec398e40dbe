// When a page's request to drag its window begins a move.
//
// The page asks after its press, through its bridge: by then a quick tap is
// over, and a move begun without a button held would follow the pointer
// until the next click. So a move begins only from a press the window saw
// and has not seen released, while the display server still has the
// button down. A plain function; any thread may call it.
#pragma once

namespace vemora::platform {

constexpr bool window_move_may_begin(bool press_held, bool button_down) { return press_held && button_down; }

}  // namespace vemora::platform
