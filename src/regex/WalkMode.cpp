/*
 * Keeps the walk mode and step limit as process-wide atomics; relaxed stores give each reader a
 * whole value but no ordering with other data.
 */
#include "WalkMode.h"

namespace walksettings {

std::atomic<RegexWalkMode> mode{RegexWalkMode::Fast};
std::atomic<long long> stepLimit{kRegexStepLimit};

} // namespace walksettings

void setRegexWalkMode(RegexWalkMode mode)
{
    walksettings::mode.store(mode, std::memory_order_relaxed);
}

void setRegexStepLimit(long long steps)
{
    walksettings::stepLimit.store(steps, std::memory_order_relaxed);
}
