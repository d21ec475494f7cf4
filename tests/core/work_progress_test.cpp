#include "core/work_progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {
std::string shown(const std::optional<ProgressLine>& line) {
    if (!line)
        return "";
    return line->text + " [" + std::to_string(line->done) + "/" + std::to_string(line->total) + "]";
}
} // namespace

TEST(WorkProgress, NumbersAndSizesAreWrittenTheSpanishWay) {
    const std::pair<int64_t, const char*> numbers[] = {
        {0, "0"},          {999, "999"},        {1000, "1.000"},
        {12345, "12.345"}, {100000, "100.000"}, {1234567, "1.234.567"},
    };
    for (const auto& [n, text] : numbers)
        EXPECT_EQ(groupedThousands(n), text);
    const std::pair<int64_t, const char*> sizes[] = {
        {0, "0 KB"},         {999, "0 KB"},       {120000, "120 KB"},    {3500000, "3,5 MB"},
        {9999999, "9,9 MB"}, {38000000, "38 MB"}, {225400000, "225 MB"}, {1500000000, "1.500 MB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(byteSize(bytes), text);
}

// Samples in a row, as the window takes them, and the line each one gives.
TEST(WorkProgress, ARunCountsFromWhereItBeganAndGrowsWithWhatIsQueuedMeanwhile) {
    struct Step {
        WorkSample sample;
        const char* line;
    };
    const auto pictures = [](int64_t waiting, uint64_t ever) {
        return WorkSample{std::nullopt, waiting, ever, 0, 0};
    };
    const auto changes = [](int64_t waiting, uint64_t ever, int64_t picturesWaiting,
                            uint64_t picturesEver) {
        return WorkSample{std::nullopt, picturesWaiting, picturesEver, waiting, ever};
    };
    // Stored during the one change of a whole catalogue's, with no picture pending.
    const auto storing = [](AnswerTopic topic, int64_t done, int64_t total) {
        return WorkSample{std::nullopt, 0, 100510, 1, 7001, AnswerStoring{topic, done, total}};
    };
    const Step steps[] = {
        {pictures(0, 500), ""}, // an earlier run, long over
        {pictures(100000, 100500), "Imágenes: 0 de 100.000 [0/100000]"},
        {pictures(87655, 100500), "Imágenes: 12.345 de 100.000 [12345/100000]"},
        {pictures(87665, 100510), "Imágenes: 12.345 de 100.010 [12345/100010]"}, // more came
        {changes(2000, 7000, 87665, 100510), "Cambios: 0 de 2.000 [0/2000]"},    // changes first
        {changes(1200, 7000, 87665, 100510), "Cambios: 800 de 2.000 [800/2000]"},
        {changes(0, 7000, 87010, 100510), "Imágenes: 13.000 de 100.010 [13000/100010]"},
        {WorkSample{AnswerDownload{AnswerTopic::Catalogue, 38000000}, 87010, 100510, 1, 7001},
         "Descargando catálogo: 38 MB [0/0]"}, // a download before all, its size unknown
        // The worker stores the catalogue: checked whole first, then counted as it is stored,
        // before a download ahead and the change it belongs to.
        {storing(AnswerTopic::Catalogue, 0, 0), "Guardando catálogo… [0/0]"},
        {storing(AnswerTopic::Catalogue, 40000, 100000),
         "Guardando catálogo: 40.000 de 100.000 [40000/100000]"},
        {WorkSample{AnswerDownload{AnswerTopic::PriceLists, 3500000}, 0, 100510, 1, 7001,
                    AnswerStoring{AnswerTopic::Catalogue, 100000, 100000}},
         "Guardando catálogo: 100.000 de 100.000 [100000/100000]"},
        {storing(AnswerTopic::PriceLists, 7, 5), "Guardando tarifas: 5 de 5 [5/5]"},
        {storing(AnswerTopic::None, 3, 5), "Cambios: 0 de 1 [0/1]"}, // nothing shown
        {changes(1, 7001, 0, 100510), "Cambios: 0 de 1 [0/1]"},
        {pictures(0, 100510), ""},
        {pictures(3, 100513), "Imágenes: 0 de 3 [0/3]"}, // a new run counts from its start
    };
    WorkProgress progress;
    for (const Step& step : steps)
        EXPECT_EQ(shown(progress.update(step.sample)), step.line);
}

// The download under way is read from the file the transport writes to.
TEST(WorkProgress, AnAnswerUnderWayIsMeasuredByItsFile) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("progreso-" + std::to_string(::getpid()) + ".json.tmp");
    EXPECT_FALSE(answerDownloadUnderWay());
    {
        const AnswerDownloadShown shown(AnswerTopic::Catalogue, path.string());
        EXPECT_EQ(answerDownloadUnderWay()->bytes, 0); // not there yet
        std::ofstream(path) << std::string(4000, 'x');
        EXPECT_EQ(answerDownloadUnderWay()->topic, AnswerTopic::Catalogue);
        EXPECT_EQ(answerDownloadUnderWay()->bytes, 4000);
    }
    EXPECT_FALSE(answerDownloadUnderWay());
    std::filesystem::remove(path);
}

// The answer stored is told by the worker as it goes; the latest alive is shown.
TEST(WorkProgress, TheAnswerStoredIsCountedAsTheWorkerGoes) {
    EXPECT_FALSE(answerStoringUnderWay());
    {
        const AnswerStoringShown notification(AnswerTopic::None); // never shown
        EXPECT_FALSE(answerStoringUnderWay());
        AnswerStoringShown catalogue(AnswerTopic::Catalogue);
        EXPECT_EQ(answerStoringUnderWay()->total, 0);
        catalogue.expect(3);
        catalogue.storedOne();
        catalogue.storedOne();
        const auto now = answerStoringUnderWay();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->topic, AnswerTopic::Catalogue);
        EXPECT_EQ(now->done, 2);
        EXPECT_EQ(now->total, 3);
        {
            const AnswerStoringShown lists(AnswerTopic::PriceLists);
            EXPECT_EQ(answerStoringUnderWay()->topic, AnswerTopic::PriceLists);
        }
        EXPECT_EQ(answerStoringUnderWay()->topic, AnswerTopic::Catalogue);
    }
    EXPECT_FALSE(answerStoringUnderWay());
}

// The worker waiting for an answer and the thread that downloads ahead both tell theirs: the
// latest alive is shown, and one ending leaves the other shown.
TEST(WorkProgress, TheLatestDownloadShownIsTheOneUnderWay) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto catalogue = dir / ("catalogo-" + std::to_string(::getpid()) + ".tmp");
    const auto lists = dir / ("tarifas-" + std::to_string(::getpid()) + ".tmp");
    std::ofstream(catalogue) << std::string(3000, 'x');
    std::ofstream(lists) << std::string(5000, 'x');
    {
        std::optional<AnswerDownloadShown> ahead;
        ahead.emplace(AnswerTopic::Catalogue, catalogue.string());
        {
            const AnswerDownloadShown next(AnswerTopic::PriceLists, lists.string());
            EXPECT_EQ(answerDownloadUnderWay()->topic, AnswerTopic::PriceLists);
            ahead.reset(); // the earlier one ends first
            EXPECT_EQ(answerDownloadUnderWay()->topic, AnswerTopic::PriceLists);
            EXPECT_EQ(answerDownloadUnderWay()->bytes, 5000);
        }
        EXPECT_FALSE(answerDownloadUnderWay());
        const AnswerDownloadShown again(AnswerTopic::Catalogue, catalogue.string());
        const AnswerDownloadShown waiting(AnswerTopic::Catalogue, catalogue.string());
        EXPECT_EQ(answerDownloadUnderWay()->bytes, 3000);
    }
    EXPECT_FALSE(answerDownloadUnderWay());
    std::filesystem::remove(catalogue);
    std::filesystem::remove(lists);
}
