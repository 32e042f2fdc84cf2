#include "core/sampling/PowerSampler.h"

// Kept apart so that code that builds its own sampler links without the
// machine's instances.
PowerSampler::PowerSampler()
    : PowerSampler(platform::machinePowerManagement(), platform::machineServiceRegistry(),
                   platform::machineProcessTable()) {}
