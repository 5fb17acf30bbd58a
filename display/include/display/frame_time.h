// Connects the foundation's frame time to the display object's frame rate.
#pragma once

// Makes the foundation's frame time ask GetDisplay()->GetFrameRate(). GetDisplay calls it when
// it creates the display object, which the program entry does before any frame runs.
void ConnectFrameTimeToDisplay();
