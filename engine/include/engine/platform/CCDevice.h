// Facts about the screen.
#pragma once

namespace cc {

class CCDevice {
public:
    // Dots per inch of the primary display (SDL), 96 when it cannot be told.
    static int getDPI();
    // Makes getDPI answer the given value (a value <= 0 removes the override).
    static void overrideDPI(int dpi);
};

}  // namespace cc
