// The transport queue's reserved room: a write's acknowledgement reaches the
// queue even when nothing more can be allocated by the time it is pushed;
// runs of messages pushed in one hand-over.
#include "transport/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// While set on a thread, every allocation of that thread fails.
thread_local bool failAllocations = false;

struct AllocationFailure {
    AllocationFailure() { failAllocations = true; }
    ~AllocationFailure() { failAllocations = false; }
};

} // namespace

void *operator new(std::size_t size) {
    if (failAllocations)
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

using namespace quenlark::transport;

TEST(MessageQueue, ReservedRoomOutlastsOtherPushesAndDrains) {
    MessageQueue queue;
    ASSERT_TRUE(queue.reserve());
    ASSERT_TRUE(queue.reserve());
    std::vector<Message> out;
    for (uint64_t round = 0; round < 3; ++round) {
        // Unreserved messages make room of their own, and handing the queue
        // over to the tick leaves the reserved room behind.
        for (uint64_t i = 0; i < 50; ++i)
            queue.push(PtyClosed{i});
        out.clear();
        queue.drainInto(out);
        ASSERT_EQ(out.size(), 50u);
    }
    {
        AllocationFailure failing;
        // Unreserved pushes fill the spare room, then are dropped; they never
        // take the reserved room.
        for (uint64_t i = 0; i < 500; ++i)
            queue.push(PtyClosed{i});
        queue.pushReserved(makeWriteAck(7, 0, {}));
        queue.pushReserved(makeWriteAck(8, 502, {}));
    }
    out.clear();
    queue.drainInto(out);
    ASSERT_GE(out.size(), 2u);
    ASSERT_LT(out.size(), 502u);
    const auto &first = std::get<WriteAck>(out[out.size() - 2]);
    const auto &second = std::get<WriteAck>(out[out.size() - 1]);
    EXPECT_EQ(first.futureId, 7u);
    EXPECT_EQ(second.futureId, 8u);
    EXPECT_EQ(second.status, 502);
}

// A run of messages goes in after what was queued, in its order, in one
// hand-over; without memory for it the whole run is dropped and the reserved
// room stays for the acknowledgement it was kept for.
TEST(MessageQueue, PushAllAppendsARunInOrderOrDropsItWhole) {
    MessageQueue queue;
    ASSERT_TRUE(queue.reserve());
    queue.push(PtyClosed{0});
    std::vector<Message> run;
    for (uint64_t i = 1; i <= 100; ++i)
        run.emplace_back(std::in_place_type<PtyClosed>, i);
    queue.pushAll(run);
    EXPECT_TRUE(run.empty());
    std::vector<Message> out;
    queue.drainInto(out);
    ASSERT_EQ(out.size(), 101u);
    for (uint64_t i = 0; i <= 100; ++i)
        EXPECT_EQ(std::get<PtyClosed>(out[i]).terminal, i);

    for (uint64_t i = 0; i < 1000; ++i)
        run.emplace_back(std::in_place_type<PtyClosed>, i);
    {
        AllocationFailure failing;
        queue.pushAll(run); // more than the queue has room for
        queue.pushReserved(makeWriteAck(9, 200, {}));
    }
    EXPECT_TRUE(run.empty());
    out.clear();
    queue.drainInto(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<WriteAck>(out[0]).futureId, 9u);
}

TEST(MessageQueue, ReserveFailsWithoutMemoryAndUnreserveGivesRoomBack) {
    MessageQueue queue;
    {
        AllocationFailure failing;
        EXPECT_FALSE(queue.reserve());
    }
    ASSERT_TRUE(queue.reserve());
    queue.unreserve();
    queue.push(PtyClosed{1});
    std::vector<Message> out;
    queue.drainInto(out);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_TRUE(queue.empty());
}

// A push wakes the consumer's wait at once (the waits below would otherwise
// last an hour), and notifications before a wait are not lost.
TEST(MessageQueue, PushesWakeTheArrivalSignal) {
    using namespace std::chrono_literals;
    MessageQueue queue;
    ArrivalSignal signal;
    std::atomic<bool> stop{false};
    queue.setArrivalSignal(&signal);

    queue.push(AuthExpired{}); // before the wait
    signal.wait(1h, stop);
    signal.consume();

    std::thread producer([&] {
        queue.push(AuthExpired{});
        ASSERT_TRUE(queue.reserve());
        queue.pushReserved(AuthExpired{});
    });
    signal.wait(1h, stop);
    producer.join();
    std::vector<Message> out;
    queue.drainInto(out);
    EXPECT_EQ(out.size(), 3u);

    signal.consume();
    std::thread stopper([&] {
        stop.store(true);
        signal.notify();
    });
    signal.wait(1h, stop);
    stopper.join();
}

// A producer waiting for room returns once a drain empties the queue, or once
// it is told to stop; below the limit it does not wait at all.
TEST(MessageQueue, WaitForRoomReturnsOnDrainOrStop) {
    using namespace std::chrono_literals;
    MessageQueue queue;
    std::atomic<bool> stop{false};
    queue.push(RowUpsert{1, "workflow_runs", "a", std::string(100, 'x')});
    queue.waitForRoom(100, stop); // at the limit: no wait

    queue.push(RowUpsert{1, "workflow_runs", "b", "y"});
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        queue.waitForRoom(100, stop);
        returned = true;
    });
    std::vector<Message> out;
    queue.drainInto(out);
    producer.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(out.size(), 2u);

    queue.push(RowUpsert{1, "workflow_runs", "c", std::string(200, 'x')});
    std::thread stopped([&] { queue.waitForRoom(100, stop); });
    stop = true;
    stopped.join();
}
