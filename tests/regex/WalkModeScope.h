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

} // namespace regextest
