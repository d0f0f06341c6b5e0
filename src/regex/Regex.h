#pragma once

// The regular-expression engine: Pattern and Matcher over std::string,
// UPattern and UMatcher over std::wstring, and their node classes.

#include "Describe.h"
#include "Matcher.h"
#include "Nodes.h"
#include "Pattern.h"
#include "RegexForward.h"
#include "RegexTraits.h"
#include "Repetition.h"
#include "WalkMode.h"
