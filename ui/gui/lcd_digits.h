#pragma once

class QLCDNumber;
class QRect;

// Shows an integer on a segment display, repainting only the digit cells whose character
// changed (the frame and the unchanged digits stay as drawn): a stream's last digits
// change with every reading, its first ones seldom. Nothing is repainted when the
// reading is the one shown.
void show_on_display(QLCDNumber *display, int value);

// The part of `display` that its digit cells `first` to `last` (0 = leftmost) take, as
// the display lays them out.
QRect digit_cells_rect(const QLCDNumber *display, int first, int last);
