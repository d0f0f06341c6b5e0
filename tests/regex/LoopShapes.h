#pragma once

// Patterns where what the walk remembers meets captures, made from shapes in
// which A stands for a one-character atom, B and C for a character and R for
// a leading repetition, each drawn at random; and subjects made of a few
// pieces, one of them over and over, so that a findAll series meets the same
// failures again and again.

#include "RandomDraws.h"

#include <cstddef>
#include <cstring>

namespace regextest {

template <class String>
class LoopShapeFiller : public RandomDraws {
public:
    explicit LoopShapeFiller(unsigned int seed) : RandomDraws(seed) {}

    // The shape with each A, B, C and R drawn, from left to right.
    String fill(const char* shape)
    {
        static const char* const atoms[] = {"a", "b", "[ab]", "[^;]", "."};
        static const char* const ends[] = {"b", "c", ";", "x", "!"};
        static const char* const leading[] = {".*", ".+", "[^;]*", "a*", ".*?", ""};
        String text;
        for (const char* at = shape; *at != '\0'; ++at) {
            const char* piece = *at == 'A'                 ? oneOf(atoms)
                                : *at == 'B' || *at == 'C' ? oneOf(ends)
                                : *at == 'R'               ? oneOf(leading)
                                                           : nullptr;
            if (piece != nullptr)
                text.append(piece, piece + std::strlen(piece));
            else
                text.push_back(static_cast<typename String::value_type>(*at));
        }
        return text;
    }

    // Up to maxLength characters; with withNewline a line end is one of the pieces.
    String subject(int maxLength, bool withNewline)
    {
        static const char* const pieces[] = {"a", "b", "ab", "x,", "aab", "ba", ";",
                                             "!", "7", "77", "x",  "AB",  "c",  "\n"};
        const int count = static_cast<int>(std::size(pieces)) - (withNewline ? 0 : 1);
        const auto draw = [&] {
            const char* piece = pieces[pick(0, count - 1)];
            return String(piece, piece + std::strlen(piece));
        };
        const String repeated = draw();
        const int length = pick(0, maxLength);
        String text;
        while (static_cast<int>(text.size()) < length)
            text += pick(0, 3) != 0 ? repeated : draw();
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

private:
};

}  // namespace regextest
