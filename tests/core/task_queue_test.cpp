#include "core/task_queue.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

TEST(TaskQueue, UniquePushComparesKindAndIdOnly) {
    TaskQueue queue;
    queue.push(Tarea{DownloadItemImage, 7, "texto"});
    pushTaskUnique(queue, DownloadItemImage, 7);
    pushTaskUnique(queue, RefreshCotizacion, 7);
    pushTaskUnique(queue, DownloadItemImage, 8);

    const std::vector<Tarea> expected = {
        {DownloadItemImage, 7, "texto"},
        {RefreshCotizacion, 7, ""},
        {DownloadItemImage, 8, ""},
    };
    EXPECT_EQ(queue.snapshot(), expected);
}

TEST(TaskQueue, FrontOfEmptyQueueIsTheEmptyTask) {
    TaskQueue queue;
    EXPECT_EQ(frontTask(queue), (Tarea{0, 0, ""}));
    popFront(queue); // does nothing
    EXPECT_TRUE(queue.empty());
}

TEST(TaskQueue, TaskStaysFirstUntilPopped) {
    TaskQueue queue;
    pushTask(queue, RefreshCotizacion, 7);
    pushTask(queue, DownloadSounds, 0);
    // A consumer whose task failed does not pop: the same task comes first again.
    EXPECT_EQ(frontTask(queue), (Tarea{RefreshCotizacion, 7, ""}));
    EXPECT_EQ(frontTask(queue), (Tarea{RefreshCotizacion, 7, ""}));
    popFront(queue);
    EXPECT_EQ(frontTask(queue), (Tarea{DownloadSounds, 0, ""}));
}

TEST(TaskQueue, TwoThreadsLoseAndDuplicateNothing) {
    TaskQueue queue;
    constexpr int count = 50000;
    std::thread producer([&] {
        for (int i = 1; i <= count; ++i)
            pushTask(queue, LogLine, i);
    });
    std::vector<int> seen;
    seen.reserve(count);
    while (static_cast<int>(seen.size()) < count) {
        if (queue.empty()) {
            std::this_thread::yield();
            continue;
        }
        seen.push_back(frontTask(queue).id);
        popFront(queue);
    }
    producer.join();

    EXPECT_TRUE(queue.empty());
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(seen[i], i + 1) << "order broken at " << i;
}

TEST(TaskQueue, UniquePushForgetsWhatLeftTheQueueAndHoldsAtScale) {
    TaskQueue queue;
    constexpr int count = 100000;
    for (int id = 1; id <= count; ++id)
        pushTaskUnique(queue, DownloadItemImage, id);
    for (int id = 1; id <= count; ++id) // all already waiting
        pushTaskUnique(queue, DownloadItemImage, id);
    EXPECT_EQ(queue.size(), static_cast<size_t>(count));

    popFront(queue); // id 1 done: it may be queued again, at the end
    pushTaskUnique(queue, DownloadItemImage, 1);
    EXPECT_EQ(queue.size(), static_cast<size_t>(count));
    EXPECT_EQ(queue.snapshot().back(), (Tarea{DownloadItemImage, 1, ""}));

    // A plain push may queue a pair twice; it stays known until both copies are gone.
    pushTask(queue, RefreshCotizacion, 5);
    pushTask(queue, RefreshCotizacion, 5);
    queue.clear();
    pushTaskUnique(queue, RefreshCotizacion, 5);
    EXPECT_EQ(queue.size(), 1u);
    pushTask(queue, RefreshCotizacion, 5);
    popFront(queue);
    pushTaskUnique(queue, RefreshCotizacion, 5); // one copy still waits
    EXPECT_EQ(queue.size(), 1u);
    popFront(queue);
    pushTaskUnique(queue, RefreshCotizacion, 5);
    EXPECT_EQ(queue.size(), 1u);
}

TEST(TaskQueue, BatchPushQueuesEachIdOnceInOrderWhileAnotherThreadPops) {
    {
        TaskQueue queue;
        pushTaskUnique(queue, DownloadItemImage, 3); // already waiting: not queued again
        queue.pushUniqueBatch(DownloadItemImage, {1, 2, 3, 3, 4, 1});
        std::vector<int32_t> ids;
        for (const Tarea& task : queue.snapshot())
            ids.push_back(task.id);
        EXPECT_EQ(ids, (std::vector<int32_t>{3, 1, 2, 4}));
    }
    // Longer than one slice of the batch, with ids repeated at the end, while another thread
    // takes the tasks as they come.
    TaskQueue queue;
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= 10000; ++id)
        ids.push_back(id);
    ids.push_back(2);
    ids.push_back(9999);
    std::vector<int32_t> seen;
    std::thread consumer([&] {
        while (seen.size() < 10000) {
            if (queue.empty()) {
                std::this_thread::yield();
                continue;
            }
            seen.push_back(frontTask(queue).id);
            popFront(queue);
        }
    });
    queue.pushUniqueBatch(DownloadItemImage, ids);
    consumer.join();

    // In the batch's order, each id once, whatever the consumer took meanwhile.
    const std::vector<int32_t> expected(ids.begin(), ids.begin() + 10000);
    EXPECT_EQ(seen, expected);

    // A repeat is queued again exactly when its first copy has already left.
    TaskQueue later;
    later.pushUniqueBatch(DownloadItemImage, {1, 2});
    popFront(later); // 1 has left, 2 waits
    later.pushUniqueBatch(DownloadItemImage, {2, 1});
    std::vector<int32_t> left;
    for (const Tarea& task : later.snapshot())
        left.push_back(task.id);
    EXPECT_EQ(left, (std::vector<int32_t>{2, 1}));
}

TEST(TaskQueue, UiTasksWaitForTheTransactionOfTheirThread) {
    uiQueue.clear();
    holdUiTasks();
    pushTask(uiQueue, ReloadItems, 0);
    holdUiTasks(); // nested
    pushTask(uiQueue, ReloadTarifas, 0);
    uiQueue.push(Tarea{LogLine, 0, "línea\r\n"}); // log lines are never held
    pushTask(urgentQueue, RefreshCotizacion, 3);  // other queues neither
    releaseUiTasks();
    std::thread([] { pushTask(uiQueue, ConnectionState, 1); }).join(); // another thread
    EXPECT_EQ(uiQueue.snapshot(),
              (std::vector<Tarea>{{LogLine, 0, "línea\r\n"}, {ConnectionState, 1, ""}}));
    releaseUiTasks();
    EXPECT_EQ(uiQueue.snapshot(), (std::vector<Tarea>{{LogLine, 0, "línea\r\n"},
                                                      {ConnectionState, 1, ""},
                                                      {ReloadItems, 0, ""},
                                                      {ReloadTarifas, 0, ""}}));
    releaseUiTasks(); // unbalanced: nothing
    uiQueue.clear();
    urgentQueue.clear();
}

// How far a run of one kind is: every way in and out of the queue keeps the count, and what
// was ever queued only grows.
TEST(TaskQueue, EachKindIsCountedWaitingAndEverQueued) {
    TaskQueue queue;
    queue.push(Tarea{DownloadItemImage, 1, ""});
    pushTaskUnique(queue, DownloadItemImage, 1); // already waiting: not counted again
    queue.pushUniqueBatch(DownloadItemImage, {2, 3, 4, 2});
    queue.push(Tarea{RefreshCotizacion, 9, ""});
    EXPECT_EQ(queue.countOf(DownloadItemImage).queued, 4u);
    EXPECT_EQ(queue.countOf(DownloadItemImage).added, 4u);
    EXPECT_EQ(queue.countOf(RefreshCotizacion).queued, 1u);

    queue.popFront();
    queue.takeFrontWhile([](const Tarea& t) { return t.id == 2; });
    EXPECT_EQ(queue.removeAll(DownloadItemImage, 4), 1u);
    EXPECT_EQ(queue.countOf(DownloadItemImage).queued, 1u);
    EXPECT_EQ(queue.countOf(DownloadItemImage).added, 4u);

    queue.clear();
    pushTaskUnique(queue, DownloadItemImage, 1);
    EXPECT_EQ(queue.countOf(DownloadItemImage).queued, 1u);
    EXPECT_EQ(queue.countOf(DownloadItemImage).added, 5u);
    EXPECT_EQ(queue.countOf(RefreshCotizacion).queued, 0u);
    EXPECT_EQ(queue.countOf(-1).queued, 0u); // no kind: nothing
    EXPECT_EQ(queue.countOf(1000).added, 0u);
}

// A picture done and queued again while the run goes on is one of the run's pictures, not one
// more: the run of 100,000 stays 100,000 after a burst queues some of them again.
TEST(TaskQueue, AnIdQueuedAgainWithinARunIsCountedAsAgain) {
    TaskQueue queue;
    queue.countQueuedAgain(DownloadItemImage);
    queue.pushUniqueBatch(DownloadItemImage, {1, 2, 3, 20'000'000});
    queue.removeAll(DownloadItemImage, 1); // done, as the worker removes it
    queue.takeFrontWhile([](const Tarea& t) { return t.id == 2; }); // done another way
    queue.removeAll(DownloadItemImage, 20'000'000);                 // a large id
    queue.pushUniqueBatch(DownloadItemImage, {1, 2, 20'000'000, 5});
    TaskQueue::KindCount count = queue.countOf(DownloadItemImage);
    EXPECT_EQ(count.queued, 5u);
    EXPECT_EQ(count.added, 8u);
    EXPECT_EQ(count.again, 3u);
    EXPECT_EQ(count.added - count.again, 5u); // 1, 2, 3, 20,000,000 and 5

    // The run is over once none waits: what comes next is new work.
    while (!queue.empty())
        queue.popFront();
    pushTaskUnique(queue, DownloadItemImage, 1);
    EXPECT_EQ(queue.countOf(DownloadItemImage).again, 3u);

    // A kind not asked for keeps no ids.
    queue.clear();
    queue.push(Tarea{RefreshCotizacion, 9, ""});
    queue.popFront();
    queue.push(Tarea{RefreshCotizacion, 8, ""});
    queue.popFront();
    queue.push(Tarea{RefreshCotizacion, 9, ""});
    EXPECT_EQ(queue.countOf(RefreshCotizacion).again, 0u);
}
