#pragma once

#include "gui/item_images.h"
#include "store/catalog_store.h"

// What a whole reread of the items does for their pictures: notes those on disk and queues
// the download of the others (UI thread).
inline void readPicturesOnDisk() {
    const std::vector<bool> present =
        ItemImages::picturesPresent(itemCatalog.items, ItemImages::picturesOnDisk());
    queuePictureDownloads(ItemImages::missingPictures(itemCatalog.items, present));
    itemImages.rebuild(itemCatalog.items, present);
}
