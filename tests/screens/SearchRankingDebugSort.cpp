// Sorts search ranks with libstdc++'s debug mode on: checked iterators and the checks of the
// comparator catch an order that is not a strict weak one (std::sort would read past the range
// with such an order). This file alone is built in debug mode; only plain values cross its
// border.
#define _GLIBCXX_DEBUG 1
#define _GLIBCXX_DEBUG_PEDANTIC 1

#include <algorithm>
#include <random>
#include <vector>

#include "screens/search/SearchRanking.h"

namespace rankingtest {

void debugCheckedSort(screens::SearchRank* ranks, size_t count, unsigned seed) {
    std::vector<screens::SearchRank> list(ranks, ranks + count);
    std::mt19937 shuffle(seed);
    std::shuffle(list.begin(), list.end(), shuffle);
    std::sort(list.begin(), list.end(), screens::ranksBefore);
    // Every adjacent pair in order, checked by the debug mode's own test too.
    (void)std::is_sorted(list.begin(), list.end(), screens::ranksBefore);
    std::copy(list.begin(), list.end(), ranks);
}

}  // namespace rankingtest
