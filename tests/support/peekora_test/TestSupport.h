// Everything the test support offers, in one include.
#pragma once

#include "peekora_test/ByteStream.h"
#include "peekora_test/Descriptors.h"
#include "peekora_test/EngineSettingValues.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/Pixels.h"
#include "peekora_test/TempRoot.h"
#include "peekora_test/ThumbnailRequest.h"
