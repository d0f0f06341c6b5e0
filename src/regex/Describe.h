#pragma once

// Debugging descriptions of a character and of a class's members in pattern
// notation (narrow build). Each returns a pointer into a buffer of its own,
// valid until the next call of the same function.

#include "RegexTraits.h"

const char* describeChar(char c);
// The members in bracket notation; with tryComplement the complement's
// description (inverted the other way) when it is shorter or as short.
const char* describeClass(const ByteSet& vals, bool inverted, bool tryComplement);
