// The engine's teardown, written once: the application's end and every test that built a scene,
// a window or any of the engine's shared objects take the engine apart the same way.
#pragma once

namespace cc {

// In this order: stops the HTTP worker (no delivery may reach a dying scene), tears the scene,
// the director and its pool down while the GL context still lives, drops the cached textures and
// shader programs, closes the window, and forgets the file utilities' resource root and search
// paths. Each shared object is made afresh on its next use. The user defaults are left alone:
// they are the user's stored state, not the engine's. Safe when none of them exists.
void PurgeEngine();

}  // namespace cc
