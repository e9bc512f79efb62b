#pragma once
// Rows made ahead on several threads but taken strictly in order: for a batch whose rows take
// long to make and must be committed one after another.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vandrel {

// Makes rows 0 to count - 1 on worker threads, and on the caller's thread while it waits, up to
// a round of slots ahead of the row whose turn it is; the caller takes them in order. The slots
// go round: a row is made in the slot of the row a round before it and takes over its memory,
// so rows ask for no fresh memory, and the caller's thread does not free, row after row, what
// the making threads took. A worker thread with nothing left to make ends at once. When the
// pool goes (the caller stopped: a row failed, or the window went), the rows made ahead are
// never handed out.
template <class Row>
class RowPool {
public:
    // Makes row i into a slot's row (which holds what the slot's last row left); runs on any
    // thread and must not throw: a failure is kept in the row for its turn.
    using Make = std::function<void(Row& row, std::size_t i)>;

    // workers: the threads that make rows, the caller's among them; the others start at once.
    RowPool(unsigned workers, std::size_t count, Make make)
        : slots_(2 * std::size_t{std::max(workers, 1u)} + 2), made_(slots_.size(), 0), count_(count),
          make_(std::move(make))
    {
        for (unsigned i = 1; i < workers; ++i)
            threads_.emplace_back([this] { work(); });
    }

    ~RowPool()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_ready_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    // The next row in order, once it is made; null after the last. While it is not, the
    // caller's thread makes rows too instead of waiting idle.
    Row* next()
    {
        std::unique_lock lock(mutex_);
        if (front_ == count_)
            return nullptr;
        while (!made_[front_ % slots_.size()]) {
            if (next_made_ < window_end()) {
                make_one(lock);
                continue;
            }
            row_made_.wait(lock);
        }
        return &slots_[front_ % slots_.size()];
    }

    // The row next() gave is done with: its slot goes to a later row.
    void pop()
    {
        {
            std::lock_guard lock(mutex_);
            made_[front_ % slots_.size()] = 0;
            ++front_;
        }
        // One slot came free, for one row: waking every idle thread for it would send all but one
        // back to sleep, at the price of a switch each.
        work_ready_.notify_one();
    }

private:
    // The rows from front_ up to here have a slot.
    std::size_t window_end() const { return std::min(count_, front_ + slots_.size()); }

    // Makes row next_made_ with the lock released meanwhile.
    void make_one(std::unique_lock<std::mutex>& lock) noexcept
    {
        const std::size_t i = next_made_++;
        Row& row = slots_[i % slots_.size()];
        lock.unlock();
        make_(row, i);
        lock.lock();
        made_[i % slots_.size()] = 1;
    }

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_ready_.wait(lock, [&] { return stop_ || next_made_ < window_end() || next_made_ == count_; });
            if (stop_ || next_made_ == count_)
                return;
            make_one(lock);
            // Only the caller waits for rows.
            row_made_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable row_made_;
    std::vector<Row> slots_;
    // Per slot, whether its row is made and not yet popped.
    std::vector<char> made_;
    const std::size_t count_;
    const Make make_;
    // The row whose turn it is, and the next one to make.
    std::size_t front_ = 0;
    std::size_t next_made_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

} // namespace vandrel
