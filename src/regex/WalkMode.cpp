#include "WalkMode.h"

#include <atomic>

namespace {

std::atomic<RegexWalkMode> currentMode{RegexWalkMode::Fast};

} // namespace

void setRegexWalkMode(RegexWalkMode mode)
{
    currentMode.store(mode, std::memory_order_relaxed);
}

RegexWalkMode regexWalkMode()
{
    return currentMode.load(std::memory_order_relaxed);
}
