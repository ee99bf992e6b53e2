// saturation_curve is defined inline in the header.
#include "engine/dsp/saturation.hpp"
