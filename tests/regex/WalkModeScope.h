#pragma once

#include "WalkMode.h"

namespace regextest {

// Sets the walk every matcher uses, and puts the one before back when it goes.
class WalkModeScope {
public:
    explicit WalkModeScope(RegexWalkMode mode) : saved(regexWalkMode()) { setRegexWalkMode(mode); }
    ~WalkModeScope() { setRegexWalkMode(saved); }
    WalkModeScope(const WalkModeScope&) = delete;
    WalkModeScope& operator=(const WalkModeScope&) = delete;

private:
    RegexWalkMode saved;
};

// Sets the walks' step limit, and puts the one before back when it goes.
class StepLimitScope {
public:
    explicit StepLimitScope(long long steps) : saved(regexStepLimit()) { setRegexStepLimit(steps); }
    ~StepLimitScope() { setRegexStepLimit(saved); }
    StepLimitScope(const StepLimitScope&) = delete;
    StepLimitScope& operator=(const StepLimitScope&) = delete;

private:
    long long saved;
};

} // namespace regextest
