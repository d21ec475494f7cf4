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
