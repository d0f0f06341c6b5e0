#include "WalkMode.h"

#include <atomic>

namespace {

std::atomic<RegexWalkMode> currentMode{RegexWalkMode::Fast};
std::atomic<long long> currentStepLimit{kRegexStepLimit};

} // namespace

void setRegexWalkMode(RegexWalkMode mode)
{
    currentMode.store(mode, std::memory_order_relaxed);
}

RegexWalkMode regexWalkMode()
{
    return currentMode.load(std::memory_order_relaxed);
}

void setRegexStepLimit(long long steps)
{
    currentStepLimit.store(steps, std::memory_order_relaxed);
}

long long regexStepLimit()
{
    return currentStepLimit.load(std::memory_order_relaxed);
}
