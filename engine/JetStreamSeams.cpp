// Where the wind particles, the clouds and the highs/lows search join the weather-layer
// engine. Until they are built these keep the engine's state consistent and draw nothing:
// no particle is ever alive, clouds never initialise, and the search finds no work.
#include <cstdlib>

#include "engine/JetStreamInternal.h"
#include "engine/SystemUtils.h"

// Clouds: programs and index buffer at creation; geometry and drawing after the climate pass.
void JetStreamCloudsCreate(_JetStreamGL*) {}
void JetStreamCloudsDestroy(_JetStreamGL*) {}
void JetStreamCloudsRender(_JetStreamGL* js, float, float, const SphereView*,
                           SphereTileCullingInfo*) {
    if (!js->cloudsActive) js->clouds.state.initialized = 0;
}
