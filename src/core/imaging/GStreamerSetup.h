#pragma once

#include "shared/Result.h"

// GStreamer is initialised once for the whole program, on first use; the failure says
// which part is missing so that the doctor's technician knows what to install.
Result<> initialiseGStreamer();
