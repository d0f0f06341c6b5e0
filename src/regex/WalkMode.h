#pragma once

// How matchers walk a pattern's graph. Fast is the engine's own walk; the
// other two exist so that tests can prove the fast one gives the same answers.

enum class RegexWalkMode {
    // Each node calls its successor recursively, as the node classes define it;
    // a depth limit ends very deep walks.
    Reference,
    // The non-recursive walk without the pattern's analysis: no scans, no memo.
    Plain,
    // The non-recursive walk with start-position scans, required literals and
    // the failure memo.
    Fast,
};

// For tests: the walk every matcher uses from now on, in both builds.
void setRegexWalkMode(RegexWalkMode mode);
RegexWalkMode regexWalkMode();
