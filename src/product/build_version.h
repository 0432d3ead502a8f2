// The runtime version this installer carries, parsed once during static initialisation.
#pragma once

#include "foundation/teko_version.h"

const TekoVersion& installerFullVersion();
