// The ordered pool: rows made on any thread are handed out strictly in order, each in a slot
// that a row a round before it held; with one worker the caller's thread makes each row when
// its turn comes; when the pool goes, no row is being made any more.

#include "batch/row_pool.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vandrel {
namespace {

struct Row {
    std::size_t i = 0;
    // The indexes of the rows made in this slot, in turn.
    std::vector<std::size_t> made_here;
    std::thread::id maker;
};

void make(Row& row, std::size_t i)
{
    row.i = i;
    row.made_here.push_back(i);
    row.maker = std::this_thread::get_id();
}

TEST(RowPool, HandsRowsOutInOrderEachInTheSlotOfTheRowARoundBefore)
{
    struct Case {
        unsigned workers;
        std::size_t count;
    };
    for (const Case c : {Case{1, 0}, Case{1, 7}, Case{2, 1}, Case{4, 2}, Case{3, 60}, Case{4, 60}}) {
        RowPool<Row> pool(c.workers, c.count, [](Row& row, std::size_t i) {
            // Some rows take longer, so that later ones are done first.
            if (i % 3 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            make(row, i);
        });
        std::set<std::size_t> rounds;
        for (std::size_t i = 0; i < c.count; ++i) {
            Row* row = pool.next();
            ASSERT_NE(row, nullptr) << c.workers << " workers, row " << i;
            EXPECT_EQ(row->i, i) << c.workers << " workers";
            ASSERT_EQ(row->made_here.back(), i);
            for (std::size_t k = 1; k < row->made_here.size(); ++k)
                rounds.insert(row->made_here[k] - row->made_here[k - 1]);
            pool.pop();
        }
        EXPECT_EQ(pool.next(), nullptr) << c.workers << " workers";
        EXPECT_LE(rounds.size(), 1u) << c.workers << " workers: slots taken out of turn";
    }
}

// Row 0 is held until row 1 is made: the caller still gets row 0 first.
TEST(RowPool, ARowMadeEarlyWaitsForTheRowsBeforeIt)
{
    std::promise<void> second_made;
    std::shared_future<void> second = second_made.get_future().share();
    std::mutex mutex;
    std::vector<std::size_t> finished;
    RowPool<Row> pool(3, 20, [&](Row& row, std::size_t i) {
        if (i == 0)
            second.wait();
        make(row, i);
        std::lock_guard lock(mutex);
        finished.push_back(i);
        if (i == 1)
            second_made.set_value();
    });
    for (std::size_t i = 0; i < 20; ++i) {
        Row* row = pool.next();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->i, i);
        pool.pop();
    }
    std::lock_guard lock(mutex);
    // Row 0 was held until row 1 was made; other rows may have been made in between.
    const auto at = [&](std::size_t i) { return std::find(finished.begin(), finished.end(), i) - finished.begin(); };
    ASSERT_EQ(finished.size(), 20u);
    EXPECT_LT(at(1), at(0));
}

TEST(RowPool, OneWorkerMakesEachRowOnTheCallersThreadWhenItsTurnComes)
{
    std::size_t made = 0;
    RowPool<Row> pool(1, 9, [&](Row& row, std::size_t i) {
        ++made;
        make(row, i);
    });
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(made, i);
        Row* row = pool.next();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->i, i);
        EXPECT_EQ(row->maker, std::this_thread::get_id());
        EXPECT_EQ(made, i + 1);
        pool.pop();
    }
    EXPECT_EQ(pool.next(), nullptr);
}

// The caller stops after a few rows (a row failed, or the window went): the rows made ahead are
// never handed out, and once the pool is gone no row is being made or will be.
TEST(RowPool, StoppingMidwayLeavesNoRowBeingMade)
{
    constexpr std::size_t count = 10000;
    std::atomic<std::size_t> started{0};
    std::atomic<std::size_t> finished{0};
    {
        RowPool<Row> pool(3, count, [&](Row& row, std::size_t i) {
            ++started;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            make(row, i);
            ++finished;
        });
        for (std::size_t i = 0; i < 5; ++i) {
            ASSERT_NE(pool.next(), nullptr);
            pool.pop();
        }
    }
    const std::size_t made = finished;
    EXPECT_EQ(started.load(), made);
    EXPECT_LT(made, count);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(started.load(), made);
}

} // namespace
} // namespace vandrel
