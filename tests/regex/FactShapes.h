#pragma once

// Patterns and subjects around the facts that let the fast walk skip starts
// and searches: back-references after a leading or an inner repetition,
// which may or may not read text that the repetition consumed; patterns
// with \G under case-insensitivity, passed as a flag or written inline;
// captures in look-aheads read by back-references; and alternations whose
// branches each need a character. Written in this engine's syntax; an R in
// a template stands for a repetition. Every look-ahead that captures lies
// on every path of a match, where PCRE2 keeps its captures too. And, for the
// walks against each other only, captures that atomic groups and
// look-aheads keep when what follows them fails.

#include "Pattern.h"
#include "RandomDraws.h"

#include <cstddef>
#include <string>

namespace regextest {

struct FactShape {
    std::string text;
    unsigned int flags;
};

class FactShapeGenerator : public RandomDraws {
public:
    explicit FactShapeGenerator(unsigned int seed) : RandomDraws(seed) {}

    // The n-th shape: the templates in turn, with a repetition and flags drawn at random.
    FactShape shape(int n)
    {
        constexpr unsigned int I = Pattern::CASE_INSENSITIVE;
        constexpr unsigned int S = Pattern::DOT_ALL;
        static const char* const backReferences[] = {
            // A leading repetition, and references to groups opened after it...
            "R(\\d)\\1", "()R(a)\\2", "(R)(b)\\2", "(?:R)(a|b)\\1", "R(.)\\1|b", "(()R)x\\2", "()Rx\\1",
            "R(?:(a)|b)\\1", "R\\1(a)",
            // ...or to a group around it, which reads its text.
            "(R)x\\1", "((R))x\\2", "(R)\\1\\z", "(()R)x\\1", "(R)(\\d)\\2\\1",
            // An inner repetition, after a group that a reference reads or not.
            "x(R)\\1", "(.)R\\1", "(a|b)R\\1", "(x)R(a)\\2", "(?:x|(a))R\\1", "aR(?=(b))\\1", "(a)?R\\1x",
            "(\\d)R(\\d)\\2"};
        static const char* const withEndOfMatch[] = {"\\G(?:b|ab|a)*x", "\\Ga*b",          "\\G(?:ab)+x",
                                                     "x|\\Gab",          "\\G[ab]*?x",      "(?:\\G|b)ax",
                                                     "\\G(a|b)*\\1x",    "\\GR(?:xa|ab)"};
        static const char* const inLookAheads[] = {"(?=(a))(?:.*b)*c", "(?=(a))\\1b",     "(?=(a|b))R\\1",
                                                   "(?=.*(b))R\\1",    "(?=(a))(?:R)\\1x", "(?=(x))R(?:\\1|a)b"};
        static const char* const sharedByBranches[] = {
            "x(.{1,3}?)*\\1b|b", "x(.{1,3}?)*\\1cb", "(?:ab|b)c",   "a(?:xb|yb)",     "(?:a|ba)b|xb",
            "(?:aR|bR)x",        "R(?:ax|x)",        "(?:(a)x|b(x))\\1", "a+b|ba",     "(?:ab|Ab)x",
            "(a|b)(?:x|xx)",     "(?:\\d|a)x|x",     "(?:xa|x\\d)R", "(?i:a|b)R|xB"};
        static const char* const repetitions[] = {".*",  ".*?", ".+",    "[^x]*", "x*",    "[ax]*", ".*+",
                                                  "a+?", ".{2,}", "\\w*", "[^\\n]*", "x+"};
        static const unsigned int flagChoices[] = {0, 0, I, S, I | S};

        const char* const* family = backReferences;
        std::size_t size = std::size(backReferences);
        switch (n % 4) {
        case 1:
            family = withEndOfMatch;
            size = std::size(withEndOfMatch);
            break;
        case 2:
            family = inLookAheads;
            size = std::size(inLookAheads);
            break;
        case 3:
            family = sharedByBranches;
            size = std::size(sharedByBranches);
            break;
        default:
            break;
        }
        std::string text = family[static_cast<std::size_t>(n / 4) % size];
        const std::size_t at = text.find('R');
        if (at != std::string::npos)
            text.replace(at, 1, repetitions[pick(0, static_cast<int>(std::size(repetitions)) - 1)]);
        unsigned int flags = flagChoices[pick(0, static_cast<int>(std::size(flagChoices)) - 1)];
        // \G under case-insensitivity, from the flag or written inline.
        if (n % 4 == 1) {
            if (pick(0, 1) == 0)
                flags |= I;
            else
                text = "(?i)" + text;
        }
        return {text, flags};
    }

    // Short pieces in any order: both cases, digits and doubled digits, a line break.
    std::string subject(int maxLength)
    {
        static const char* const pieces[] = {"a", "b", "x", "A", "B", "X", "1", "7", "77", "ab", "xa", "\n", "c", "ba"};
        const int length = pick(0, maxLength);
        std::string text;
        while (static_cast<int>(text.size()) < length)
            text += pieces[pick(0, static_cast<int>(std::size(pieces)) - 1)];
        return text;
    }
};

// Patterns where a walk that fails may leave a capture set: a leading
// repetition, lazy, greedy or possessive, alone or in a group (W), then an
// atomic group or a look-ahead holding a capture (K), with empty and
// optional branches, and back-references to that capture (#) before, inside
// or after it; some in loops, or after a repetition that does not lead.
// Possessive repetitions of a group and plain groups in K's place put their
// captures back when what follows fails, as PCRE2 does with every group, so
// these shapes serve the walks against each other only.
class KeptCaptureShapeGenerator : public RandomDraws {
public:
    explicit KeptCaptureShapeGenerator(unsigned int seed) : RandomDraws(seed) {}

    struct Shape {
        std::string text;
        unsigned int flags;
        // A lazy leading repetition, then a capture kept by a failed walk that a back-reference reads.
        bool lazyBeforeKeptCapture;
    };

    // The n-th shape: every keeper meets every template as n goes on; the
    // repetition, its wrapper and the flags are drawn at random.
    Shape shape(int n)
    {
        constexpr unsigned int I = Pattern::CASE_INSENSITIVE;
        static const char* const keepers[] = {
            // Atomic groups.
            "(?>(a)|)", "(?>(a)|b)", "(?>(a)?)", "(?>b|(a))", "(?>(a)|(b))", "(?>(a)b|a)", "(?>(a)(b)?|)",
            "(?>(a)*)", "(?>(?:(a)|b)+)", "(?>(a)|#)", "(?>#(a)|)", "(?>#(a)|x)", "(?>(a)#|)", "(?>(?>(a)|)b|)",
            // Look-aheads, positive and negative.
            "(?=(a))", "(?=(a)|)", "(?:(?=(a))x|)", "(?!(a)b)", "(?!(a))", "(?=(a)?)", "(?=a(b)|)", "(?=(a)#)",
            "(?=#(a))", "(?<=a)(?=(a)|)", "(?:(?!(a)b)|x)", "(?>(?=(a))|)",
            // The last eight put their captures back: possessive repetitions
            // of a group, and plain groups.
            "(a)?+", "(?:(a)|b)*+", "(a|)++", "(?:(a)b)?+", "(?:b|(a))++", "(?:(a)|)", "(a)?", "(a|)"};
        static const char* const templates[] = {
            "WK#",  "WK#b", "WK##",  "WK(?:#|b)", "WK#$",     "W#K",       "W#Kb",        "W#K#",
            "WKb#", "WK#a", "WK#|x", "WKx?#",     "W(?:K)?#", "W(?:K|b)#", "WK",          "xWK#",
            "WKb",  "WKab", "xWKb", "xWKb|a",    "(?:x|b)WKa|x", "(?:WK#b)*x", "(?:K#)+$", "x(?:WK)*?#b",
            "b?WK#"};
        static const char* const leading[] = {"a*?", "a+?", ".*?",  "[ab]+?", "a{2,}?", "\\w*?", "a*", "a+",
                                              ".*",  "[ab]*", "a*+", "a++",    ".*+",    ""};
        static const char* const wrappers[] = {"L", "L", "L", "(?:L)", "(L)", "()L", "(?i:L)"};
        static const unsigned int flagChoices[] = {0, 0, 0, I};

        const std::size_t kept = static_cast<std::size_t>(n) % std::size(keepers);
        const std::string keeper = keepers[kept];
        const std::string shape = templates[static_cast<std::size_t>(n) / std::size(keepers) % std::size(templates)];
        const std::string repetition = oneOf(leading);
        std::string wrapper = oneOf(wrappers);
        wrapper.replace(wrapper.find('L'), 1, repetition);
        std::string text;
        int keptGroup = 0;
        for (char c : shape) {
            if (c == 'W') {
                text += wrapper;
            } else if (c == 'K') {
                keptGroup = capturingGroups(text) + 1;
                text += keeper;
            } else {
                text.push_back(c);
            }
        }
        // The references read the keeper's first group.
        for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at))
            text.replace(at, 1, "\\" + std::to_string(keptGroup));
        unsigned int flags = oneOf(flagChoices);
        if (pick(0, 9) == 0)
            text = "(?i)" + text;
        const bool lazy = repetition.size() > 1 && repetition.back() == '?';
        const bool keeps = kept + 8 < std::size(keepers);
        const bool read = shape.find('#') != std::string::npos || keeper.find('#') != std::string::npos;
        return {text, flags, lazy && keeps && read && shape[0] == 'W'};
    }

    // Up to maxLength characters of a, b, x and A, in short pieces.
    std::string subject(int maxLength)
    {
        static const char* const pieces[] = {"a", "a", "b", "aa", "ab", "ba", "x", "A", "aab"};
        const int length = pick(0, maxLength);
        std::string text;
        while (static_cast<int>(text.size()) < length)
            text += oneOf(pieces);
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

private:
    // Opening parentheses that capture: none of the pieces escapes one.
    static int capturingGroups(const std::string& text)
    {
        int count = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '(' && (i + 1 == text.size() || text[i + 1] != '?'))
                ++count;
        }
        return count;
    }

};

} // namespace regextest
