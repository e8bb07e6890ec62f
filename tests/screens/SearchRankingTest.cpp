/*
 * Checks how search results for a typed name are scored and ordered. searchRank turns a place into
 * a score and a name, ranksBefore compares two such ranks, and rankedSearchResults gives the
 * ordered places. If either score is above 10 the higher one wins; when both are 10 or less, or on
 * a tie, the name decides. A place at the user's own position scores infinity, so the comparator
 * also goes through a debug-mode sort compiled in another source file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "screens/search/SearchRanking.h"
#include "tests/screens/FavouritesTestSupport.h"

namespace rankingtest {
// SearchRankingDebugSort.cpp: shuffles with `seed` and sorts in libstdc++'s debug mode.
void debugCheckedSort(screens::SearchRank* ranks, size_t count, unsigned seed);
}  // namespace rankingtest

namespace {

using favouritestest::result;
using screens::rankedSearchResults;
using screens::ranksBefore;
using screens::SearchRank;
using screens::searchRank;

const model::LocationCoordinate2D kBerlin{52.52, 13.40};
// What 10000 / distance comes to at distance zero; adding the other parts leaves it infinite.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The names in list order, to compare a whole ranking at once. Each place needs a name, as name()
// is dereferenced directly.
std::vector<QString> rankedNames(const std::vector<model::LocationResult>& places) {
    std::vector<QString> list;
    for (const auto& p : places) list.push_back(*p.name());
    return list;
}

TEST(SearchRanking, ScoresAddExactNamePopulationAndNearness) {
    struct Case {
        const char* name;
        int inhabitants;
        double latitude, longitude;
        bool withFix;
        float score;
    } cases[] = {
        {"Bern", 0, 46.95, 7.45, false, 500.0f},         // the exact name
        {"bern", 0, 46.95, 7.45, false, 0.0f},           // case counts
        {"Bernau", 100000, 52.68, 13.59, false, 10.0f},  // inhabitants x 0.0001
        {"Bernau", 36000, 52.68, 13.59, false, 3.6f},
        {"Bernburg", 0, 52.52, 13.40, true, kInfinity},  // at the user's place
    };
    for (const Case& c : cases) {
        const auto place = result(1, c.name, c.latitude, c.longitude, c.inhabitants);
        const SearchRank rank =
            searchRank(place, "Bern", c.withFix ? std::optional(kBerlin) : std::nullopt);
        EXPECT_FLOAT_EQ(rank.score, c.score) << c.name;
        EXPECT_EQ(rank.name, QString::fromLatin1(c.name));
    }
    // 10000 / distance in km: Bernau is 22 km from the fix.
    const auto bernau = result(1, "Bernau", 52.68, 13.59, 0);
    EXPECT_NEAR(searchRank(bernau, "Bern", kBerlin).score, 10000 / bernau.distance(kBerlin), 1e-3);
}

TEST(SearchRanking, TwoLowScoresGoByNameThoughOneIsMuchNearer) {
    // Both 10 or less: 1500 km and 9000 km away, few inhabitants.
    const auto nearer = result(1, "Berzo", 47.0, -5.0, 10);        // about 1500 km
    const auto farther = result(2, "Bertioga", -23.8, -46.1, 10);  // about 10000 km
    ASSERT_LE(searchRank(nearer, "Ber", kBerlin).score, 10);
    // The scores are about 6.7 and 1, so by score Berzo would lead; by name Bertioga does. Both
    // input orders are tried so that the result cannot come from the input.
    EXPECT_EQ(rankedNames(rankedSearchResults({nearer, farther}, "Ber", kBerlin)),
              (std::vector<QString>{"Bertioga", "Berzo"}));
    EXPECT_EQ(rankedNames(rankedSearchResults({farther, nearer}, "Ber", kBerlin)),
              (std::vector<QString>{"Bertioga", "Berzo"}));
}

TEST(SearchRanking, AnExactNameOutranksEverythingBelowFiveHundred) {
    const auto exact = result(1, "Bern", 46.95, 7.45, 130000);
    const auto big = result(2, "Bernalillo", 35.3, -106.55, 4'000'000);  // 400
    const auto near = result(3, "Bernau", 52.68, 13.59, 36000);          // about 450 with the fix
    EXPECT_EQ(rankedNames(rankedSearchResults({big, near, exact}, "Bern", kBerlin)),
              (std::vector<QString>{"Bern", "Bernau", "Bernalillo"}));
}

TEST(SearchRanking, WithoutAFixOnlyNameAndPopulationCount) {
    const auto near = result(1, "Bernau", 52.68, 13.59, 36000);    // 3.6
    const auto far = result(2, "Bernardo", -34.6, -58.4, 200000);  // 20
    EXPECT_EQ(rankedNames(rankedSearchResults({near, far}, "Ber", std::nullopt)),
              (std::vector<QString>{"Bernardo", "Bernau"}));
    // The fix adds about 456 to Bernau but less than 1 to Bernardo, some 12000 km away, so the
    // order turns round.
    EXPECT_EQ(rankedNames(rankedSearchResults({far, near}, "Ber", kBerlin)),
              (std::vector<QString>{"Bernau", "Bernardo"}));
}

TEST(SearchRanking, EqualAndInfiniteScoresFallBackToNames) {
    struct Case {
        SearchRank a, b;
        bool aFirst, bFirst;
    } cases[] = {
        {{kInfinity, "B"}, {kInfinity, "A"}, false, true},
        {{kInfinity, "A"}, {kInfinity, "A"}, false, false},  // irreflexive
        {{kInfinity, "Z"}, {600, "A"}, true, false},
        {{20, "B"}, {20, "A"}, false, true},
        {{11, "Z"}, {10, "A"}, true, false},
        {{10, "Z"}, {2, "A"}, false, true},
    };
    // Both directions are asked: a strict order may say yes to one at most, and to neither for
    // equal ranks. A score of exactly 10 still counts as low: 11 beats it by score, while 10
    // against 2 goes by name.
    for (const Case& c : cases) {
        EXPECT_EQ(ranksBefore(c.a, c.b), c.aFirst) << c.a.score << " " << c.b.score;
        EXPECT_EQ(ranksBefore(c.b, c.a), c.bFirst) << c.a.score << " " << c.b.score;
    }
}

TEST(SearchRanking, AShuffledListWithInfinitiesSortsUnderTheDebugModesChecks) {
    std::vector<SearchRank> ranks;
    const float scores[] = {kInfinity, 0, 3, 10, 10.5f, 500, kInfinity, 27, 0, kInfinity, 9.9f};
    for (int i = 0; i < 60; ++i)
        ranks.push_back({scores[i % std::size(scores)], QString(QChar(u'A' + (i * 7) % 26))});
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::vector<SearchRank> sorted = ranks;
        rankingtest::debugCheckedSort(sorted.data(), sorted.size(), seed);
        // Neighbours may tie, so the test is that no rank goes before the one ahead of it.
        for (size_t i = 1; i < sorted.size(); ++i)
            ASSERT_FALSE(ranksBefore(sorted[i], sorted[i - 1])) << "seed " << seed << " at " << i;
        ASSERT_TRUE(std::isinf(sorted.front().score));
        // Ranks of 10 or less come after all the higher ones, whatever their names.
        EXPECT_LE(sorted.back().score, 10);
    }
}

}  // namespace
