#pragma once

#include "Analysis.h"
#include "Matcher.h"
#include "Pattern.h"

#include <algorithm>

template <class Traits>
BasicPattern<Traits>::BasicPattern(const String& text) : patternText(text)
{
}

template <class Traits>
BasicPattern<Traits>::~BasicPattern() = default;

template <class Traits>
void BasicPattern<Traits>::analyse()
{
    analysis = std::make_unique<const BasicPatternAnalysis<Traits>>(head);
}

template <class Traits>
void BasicPattern<Traits>::reportSyntaxError()
{
    static const char metaMessage[] = "Syntax Error near here. Possible unescaped meta character.\n";
    static const char plainMessage[] = "Syntax Error near here. \n";

    const char* message = plainMessage;
    // The caret stays under a character of the text, the last one read.
    const int position = std::min(cursor, static_cast<int>(patternText.size()));
    // Before the first character there is nothing read to blame.
    const int lastRead = position - 1;
    if (lastRead >= 0) {
        switch (patternText[lastRead]) {
        case ')': case '*': case '+': case '?': case ']': case '}':
            message = metaMessage;
            break;
        default:
            break;
        }
    }
    Traits::writeSyntaxError(patternText, lastRead, message);
    errorFlag = true;
}
