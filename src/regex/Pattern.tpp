#pragma once

#include "Matcher.h"
#include "Pattern.h"

template <class Traits>
BasicPattern<Traits>::BasicPattern(const String& text) : patternText(text)
{
}

template <class Traits>
BasicPattern<Traits>::~BasicPattern()
{
    matcher.reset();
    nodes.clear();
}

template <class Traits>
void BasicPattern<Traits>::reportSyntaxError()
{
    static const char metaMessage[] = "Syntax Error near here. Possible unescaped meta character.\n";
    static const char plainMessage[] = "Syntax Error near here. \n";

    const char* message = plainMessage;
    // Before the first character there is nothing read to blame.
    int lastRead = cursor - 1;
    if (lastRead >= 0 && lastRead < static_cast<int>(patternText.size())) {
        switch (patternText[lastRead]) {
        case ')': case '*': case '+': case '?': case ']': case '}':
            message = metaMessage;
            break;
        default:
            break;
        }
    }
    Traits::writeSyntaxError(patternText, cursor - 1, message);
    errorFlag = true;
}
