#pragma once

// The draws of the test generators: a whole number in a range, or one of a
// list, from a seeded generator, so that one seed always gives the same cases.

#include <cstddef>
#include <random>

namespace regextest {

class RandomDraws {
public:
    explicit RandomDraws(unsigned int seed) : random(seed) {}

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    template <class T, std::size_t N>
    T oneOf(const T (&choices)[N])
    {
        return choices[pick(0, static_cast<int>(N) - 1)];
    }

private:
    std::mt19937 random;
};

}  // namespace regextest
