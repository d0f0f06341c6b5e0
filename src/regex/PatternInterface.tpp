#pragma once

// What callers do with a compiled pattern: matchers, whole-text operations on
// the internal matcher, one-shot operations that compile, run and delete, and
// the process-wide compiled-pattern cache and named-pattern registry.

#include "Matcher.h"
#include "Pattern.h"

template <class Traits>
typename BasicPattern<Traits>::CompiledPatternMap& BasicPattern<Traits>::compiledCache()
{
    static CompiledPatternMap cache;
    return cache;
}

template <class Traits>
typename BasicPattern<Traits>::NamedPatternMap& BasicPattern<Traits>::namedPatterns()
{
    static NamedPatternMap registry;
    return registry;
}

template <class Traits>
std::unique_ptr<BasicMatcher<Traits>> BasicPattern<Traits>::newMatcher(const String& subject) const
{
    return std::make_unique<MatcherType>(this, subject);
}

template <class Traits>
bool BasicPattern<Traits>::matches(const String& subject)
{
    matcher->setSubject(subject);
    return matcher->matches();
}

template <class Traits>
typename Traits::String BasicPattern<Traits>::replace(const String& subject, const String& replacement)
{
    String result;
    int last = 0;
    matcher->setSubject(subject);
    while (matcher->findNext()) {
        const int start = matcher->groupStart(0);
        result.append(subject, static_cast<std::size_t>(last), static_cast<std::size_t>(start - last));
        result += matcher->expandReplacement(replacement);
        last = matcher->groupEnd(0);
    }
    result.append(subject, static_cast<std::size_t>(last), String::npos);
    return result;
}

template <class Traits>
std::vector<typename Traits::String> BasicPattern<Traits>::split(const String& subject, bool keepEmpty, int limit)
{
    // 0 means no bound; a negative limit, compared unsigned, sets none either.
    const unsigned int bound = limit == 0 ? 2147483647u : static_cast<unsigned int>(limit);
    std::vector<String> pieces;
    int last = 0;
    matcher->setSubject(subject);
    while (matcher->findNext()) {
        if (pieces.size() >= bound)
            break;
        const int start = matcher->groupStart(0);
        const int end = matcher->groupEnd(0);
        if (start == end && !keepEmpty)
            continue;
        if (start != last || keepEmpty)
            pieces.push_back(subject.substr(static_cast<std::size_t>(last), static_cast<std::size_t>(start - last)));
        last = end;
    }
    if (last < static_cast<int>(subject.size()))
        pieces.push_back(subject.substr(static_cast<std::size_t>(last)));
    return pieces;
}

template <class Traits>
std::vector<typename Traits::String> BasicPattern<Traits>::findAll(const String& subject)
{
    matcher->setSubject(subject);
    return matcher->findAll();
}

template <class Traits>
bool BasicPattern<Traits>::matches(const String& text, const String& subject, unsigned int flags)
{
    std::unique_ptr<BasicPattern> pattern = compile(text, flags);
    return pattern != nullptr && pattern->matches(subject);
}

template <class Traits>
typename Traits::String BasicPattern<Traits>::replace(const String& text, const String& subject,
                                                      const String& replacement, unsigned int flags)
{
    std::unique_ptr<BasicPattern> pattern = compile(text, flags);
    if (pattern == nullptr)
        return String();
    return pattern->replace(subject, replacement);
}

template <class Traits>
std::vector<typename Traits::String> BasicPattern<Traits>::split(const String& text, const String& subject,
                                                                 bool keepEmpty, int limit, unsigned int flags)
{
    std::unique_ptr<BasicPattern> pattern = compile(text, flags);
    if (pattern == nullptr)
        return {};
    return pattern->split(subject, keepEmpty, limit);
}

template <class Traits>
std::vector<typename Traits::String> BasicPattern<Traits>::findAll(const String& text, const String& subject,
                                                                   unsigned int flags)
{
    std::unique_ptr<BasicPattern> pattern = compile(text, flags);
    if (pattern == nullptr)
        return {};
    return pattern->findAll(subject);
}

template <class Traits>
std::pair<typename Traits::String, int> BasicPattern<Traits>::findMatchNumber(const String& text,
                                                                              const String& subject, int n,
                                                                              unsigned int flags)
{
    std::pair<String, int> result(String(), -1);
    std::unique_ptr<BasicPattern> pattern = compile(text, flags);
    if (pattern == nullptr)
        return result;
    MatcherType& internal = *pattern->matcher;
    internal.setSubject(subject);
    int found = -1;
    while (found < n && internal.findNext())
        ++found;
    if (found == n && internal.groupStart(0) >= 0)
        result = std::make_pair(internal.group(0), internal.groupStart(0));
    return result;
}

template <class Traits>
BasicPattern<Traits>* BasicPattern<Traits>::compileCached(const String& text, unsigned int flags)
{
    CompiledPatternMap& cache = compiledCache();
    auto found = cache.find(text);
    if (found != cache.end())
        return found->second.get();
    // A text that does not compile is stored as null, like any other.
    return cache.emplace(text, compile(text, flags)).first->second.get();
}

template <class Traits>
void BasicPattern<Traits>::clearCompiledCache()
{
    compiledCache().clear();
}

template <class Traits>
bool BasicPattern<Traits>::defineNamedPattern(const String& name, const String& text, unsigned int flags)
{
    // The compile only rejects a text that does not compile; the registry keeps the text.
    if (compile(text, flags) == nullptr)
        return false;
    namedPatterns()[name] = std::make_pair(text, flags);
    return true;
}

template <class Traits>
void BasicPattern<Traits>::clearNamedPatterns()
{
    namedPatterns().clear();
}
