// Where the wind particles, the clouds and the highs/lows search join the weather-layer
// engine. Until they are built these keep the engine's state consistent and draw nothing:
// no particle is ever alive, clouds never initialise, and the search finds no work.
#include <cstdlib>

#include "engine/JetStreamInternal.h"
#include "engine/SystemUtils.h"

// Wind particles: program, particle texture and buffers at creation; birth before the maps are
// bound and advection with drawing after the precipitation pass.
void JetStreamParticlesCreate(_JetStreamGL*) {}
void JetStreamParticlesDestroy(_JetStreamGL*) {}
void JetStreamParticlesBirth(_JetStreamGL*, float, const SphereView*) {}
void JetStreamParticlesUpdate(_JetStreamGL*, float, float, float, const SphereView*) {}

// Clouds: programs and index buffer at creation; geometry and drawing after the climate pass.
void JetStreamCloudsCreate(_JetStreamGL*) {}
void JetStreamCloudsDestroy(_JetStreamGL*) {}
void JetStreamCloudsRender(_JetStreamGL* js, float, float, const SphereView*,
                           SphereTileCullingInfo*) {
    if (!js->cloudsActive) js->clouds.state.initialized = 0;
}

// Highs and lows: the background job takes both flags without waiting, so that it never
// reads a record an input function or an eviction is changing.
void JetStreamFindHighsLows(_JetStreamGL* js) {
    if (!JetStreamTryFlag(&js->jobFlag)) return;
    if (!JetStreamTryFlag(&js->slotLock)) {
        JetStreamReleaseFlag(&js->jobFlag);
        return;
    }
    JetStreamReleaseFlag(&js->slotLock);
    JetStreamReleaseFlag(&js->jobFlag);
}

void JetStreamPyramidDestroy(JetStreamPyramid* pyramid) {
    if (!pyramid) return;
    for (JetStreamCandidate* c = pyramid->candidates; c;) {
        JetStreamCandidate* next = c->next;
        std::free(c);
        c = next;
    }
    AlignedFree(pyramid->pixels);
    std::free(pyramid->levels);
    std::free(pyramid);
}
