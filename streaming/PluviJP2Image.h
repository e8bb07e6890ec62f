#pragma once
// The JPEG 2000 image lives in the engine, whose relief streamer decodes with it too.
#include "engine/PluviJP2Image.h"
