#pragma once
// The media probe is the app's (engine/media); the publishing tool uses it
// under its own names.

#include "engine/media/MediaProbe.h"

namespace publish {
using engine::AudioTrack;
using engine::MediaInfo;
using engine::MediaProbe;
} // namespace publish
