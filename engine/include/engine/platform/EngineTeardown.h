// The engine's teardown, written once: the application's end and every test that built a scene,
// a window or any of the engine's shared objects take the engine apart the same way.
#pragma once

namespace cc {

// The stages of the teardown, in the order PurgeEngine runs them. The shared objects of the
// rooms above this one (the HTTP client, the director, the texture and shader caches) register
// their purge for their stage when they are made, so this room needs none of their headers.
enum class TeardownStage {
    kBackgroundWork,  // the HTTP worker: no delivery may reach a dying scene
    kScene,           // the scene, the director and its pool, while the GL context still lives
    kTextures,        // the cached textures
    kShaderPrograms,  // the cached shader programs
};

// Adds `purge` to its stage (once however often it is registered). Each purge must be safe when
// its object does not exist. Main thread only.
void RegisterTeardown(TeardownStage stage, void (*purge)());
// Runs the purges registered for `stage`, in the order they were first registered.
void RunTeardownStage(TeardownStage stage);

// In this order: stops the HTTP worker, tears the scene, the director and its pool down while
// the GL context still lives, drops the cached textures and shader programs, closes the window,
// and forgets the file utilities' resource root and search paths. Each shared object is made
// afresh on its next use. The user defaults are left alone: they are the user's stored state,
// not the engine's. Safe when none of them exists.
void PurgeEngine();

}  // namespace cc
