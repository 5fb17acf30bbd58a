// A pass of the frame loop asked for from any thread, for work that is ready between scheduled
// passes (a watched folder's news, a decode that has ended): the loop, waiting for its next
// scheduled pass, wakes and runs one pass at once; the rhythm of scheduled passes stays as it was.
// Requests made before the loop takes one are one pass. While the loop runs no passes (the scene
// not animating, the window minimised) a request waits for the next pass it runs.
#pragma once

namespace cc {

// Any thread; never blocks. Wakes the loop's wait for window events.
void RequestPass();
// The loop (main thread): whether a pass was asked for since the last call; the request is taken.
bool TakePassRequest();

}  // namespace cc
