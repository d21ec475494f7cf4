/*
 * Checks how catalogue items are matched with the picture files in quiltra-data/img. A picture's
 * index is its item's position in the catalogue, and an item without a usable file keeps its index
 * but shows a placeholder. Tests that read the disk set the catalogue first and then call
 * readPicturesOnDisk, which puts downloads for absent files in backgroundQueue. The catalogue,
 * itemImages and the queue are globals shared by the tests.
 */
#include "core/task_queue.h"
#include "core/workspace.h"
#include "demo_files.h"
#include "gui/item_images.h"
#include "gui/main_window.h"
#include "store/catalog_store.h"
#include "support/catalogue.h"
#include "support/pictures.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

#include <fstream>

namespace fs = std::filesystem;

class ItemImagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories("quiltra-data/img");
        backgroundQueue.clear();
    }
    // The record of refetched ids outlives a readPicturesOnDisk, so it is dropped separately;
    // otherwise an id refetched in one test would not be queued again in a later one.
    void TearDown() override {
        putCatalogue({});
        itemImages.rebuild({}, {});
        itemImages.forgetRefetches();
        backgroundQueue.clear();
    }
    static void writePicture(int32_t id) {
        std::ofstream(itemImagePath(id), std::ios::binary) << itemBitmap(id);
    }
    // Only the id is set, and the order given is kept, because tests address pictures by position.
    static std::vector<Item> items(std::initializer_list<int32_t> ids) {
        std::vector<Item> list;
        for (int32_t id : ids)
            list.push_back(Item{.id = id});
        return list;
    }
    // Constructed with the fixture, before SetUp runs, so the relative picture paths resolve
    // inside it.
    TempWorkingDir dir;
};

TEST_F(ItemImagesTest, MissingPicturesKeepTheirPlaceAndAreQueuedOnce) {
    for (int32_t id : {6, 7, 8})
        writePicture(id);
    putCatalogue(items({5, 6, 7, 8}));
    readPicturesOnDisk();

    EXPECT_EQ(itemImages.size(), 4);
    EXPECT_TRUE(itemImages.isPlaceholder(0));
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(itemImages.isPlaceholder(i)) << i;
        // Image i is the picture of item i, not of its neighbour.
        const QImage expected =
            QImage::fromData(QByteArray::fromStdString(itemBitmap(5 + i)), "BMP");
        // Both sides are brought to one format because QImage equality also compares the format,
        // which a trip through a pixmap may change.
        EXPECT_EQ(itemImages.image(i).toImage().convertToFormat(QImage::Format_RGB32),
                  expected.convertToFormat(QImage::Format_RGB32))
            << i;
    }
    EXPECT_EQ(backgroundQueue.snapshot(), (std::vector<Tarea>{{DownloadItemImage, 5, ""}}));

    readPicturesOnDisk(); // before the download ran: nothing new queued
    EXPECT_EQ(backgroundQueue.size(), 1u);

    // The worker stores it: shown at once, without a rebuild.
    writePicture(5);
    MainWindow window;
    dispatchUiTask(window, Tarea{ItemImageReady, 5, ""});
    EXPECT_FALSE(itemImages.isPlaceholder(0));
    dispatchUiTask(window, Tarea{ItemImageReady, 99, ""}); // not in the catalogue: nothing
    EXPECT_EQ(itemImages.size(), 4);
}

TEST_F(ItemImagesTest, AnUnreadablePictureShowsThePlaceholderAndIsFetchedAgainOnce) {
    writePicture(1);
    // It passes the download's "BM" check but cannot be decoded.
    const auto writeBroken = [] { std::ofstream(itemImagePath(2)) << "BM no es un bmp"; };
    writeBroken();
    putCatalogue(items({1, 2}));
    readPicturesOnDisk();
    // Must come before the isPlaceholder calls: the broken file counts as present by its name, and
    // only asking for picture 1 decodes it, fails and queues the refetch.
    EXPECT_TRUE(backgroundQueue.empty());
    EXPECT_FALSE(itemImages.isPlaceholder(0));
    EXPECT_TRUE(itemImages.isPlaceholder(1));
    EXPECT_EQ(backgroundQueue.snapshot(), (std::vector<Tarea>{{DownloadItemImage, 2, ""}}));

    // The service sends the same broken file again: painted as the placeholder, not fetched
    // again at every paint, nor after a catalogue reload.
    backgroundQueue.clear();
    writeBroken();
    itemImages.pictureArrived(2);
    for (int paint = 0; paint < 3; ++paint)
        EXPECT_TRUE(itemImages.isPlaceholder(1));
    readPicturesOnDisk();
    EXPECT_TRUE(itemImages.isPlaceholder(1));
    EXPECT_TRUE(backgroundQueue.empty());

    // A good picture that arrives later is shown.
    writePicture(2);
    itemImages.pictureArrived(2);
    EXPECT_FALSE(itemImages.isPlaceholder(1));
}

TEST_F(ItemImagesTest, NoPicturesAndEmptyCatalogues) {
    putCatalogue(items({1, 2, 3}));
    readPicturesOnDisk();
    EXPECT_EQ(backgroundQueue.size(), 3u);
    // Emptied so that the last check sees only what the empty catalogue queues.
    backgroundQueue.clear();
    putCatalogue({});
    readPicturesOnDisk();
    EXPECT_EQ(itemImages.size(), 0);
    EXPECT_TRUE(backgroundQueue.empty());
}

TEST_F(ItemImagesTest, OnlyTheNameADownloadWritesCountsAsAPicture) {
    // Only the first name counts. The others fail on a leading zero, an extra suffix, a
    // non-number, a minus sign, an upper-case extension, and an id beyond 32 bits.
    for (const char* name : {"12-40-40.bmp", "012-40-40.bmp", "13-40-40.bmp.tmp", "x-40-40.bmp",
                             "-14-40-40.bmp", "15-40-40.BMP", "99999999999-40-40.bmp"})
        std::ofstream("quiltra-data/img/" + std::string(name)) << "BM";
    fs::create_directory("quiltra-data/img/16-40-40.bmp"); // a folder, not a picture
    EXPECT_EQ(ItemImages::picturesOnDisk(), (ItemImages::PictureIds{12}));

    // The ids are out of order on purpose: results follow the catalogue, so 12 is flagged at index
    // 1 and 16 leads the missing ones.
    const auto catalogue = items({16, 12, 13, 14, 15});
    const auto present = ItemImages::picturesPresent(catalogue, ItemImages::picturesOnDisk());
    EXPECT_EQ(present, (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(ItemImages::missingPictures(catalogue, present),
              (std::vector<int32_t>{16, 13, 14, 15}));
}
