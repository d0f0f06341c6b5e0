#pragma once

#include "WalkMode.h"

namespace regextest {

constexpr RegexWalkMode kAllWalkModes[] = {RegexWalkMode::Reference, RegexWalkMode::Plain, RegexWalkMode::Fast,
                                           RegexWalkMode::FastRememberingAtOnce};

inline const char* modeName(RegexWalkMode mode)
{
    switch (mode) {
    case RegexWalkMode::Reference:
        return "Reference";
    case RegexWalkMode::Plain:
        return "Plain";
    case RegexWalkMode::Fast:
        return "Fast";
    case RegexWalkMode::FastRememberingAtOnce:
        return "FastRememberingAtOnce";
    }
    return "";
}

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
