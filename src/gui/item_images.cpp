#include "gui/item_images.h"

#include "core/task_queue.h"
#include "core/workspace.h"
#include "platform/ui_thread.h"
#include "store/catalog_store.h"

#include <QPainter>
#include <filesystem>
#include <unordered_set>

ItemImages itemImages;

// Names of the readable files in the picture directory, read once per rebuild instead of
// probing 100,000 paths.
ItemImages::FileNames ItemImages::picturesOnDisk() {
    std::unordered_set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dataDir() + "/img", error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error))
            names.insert(it->path().filename().string());
    }
    return names;
}

void ItemImages::rebuild(const std::vector<Item>& items) {
    rebuild(items, picturesOnDisk());
}

std::vector<bool> ItemImages::picturesPresent(const std::vector<Item>& items,
                                              const FileNames& onDisk) {
    std::vector<bool> present;
    present.reserve(items.size());
    for (const Item& item : items)
        present.push_back(onDisk.contains(itemPictureFileName(item.id)));
    return present;
}

void ItemImages::rebuild(const std::vector<Item>& items, const FileNames& onDisk) {
    rebuild(items, picturesPresent(items, onDisk));
}

void ItemImages::rebuild(const std::vector<Item>& items, const std::vector<bool>& present) {
    assertUiThread();
    ids_.clear();
    states_.clear();
    loaded_.clear();
    ids_.reserve(items.size());
    states_.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        ids_.push_back(items[i].id);
        if (i < present.size() && present[i]) {
            states_.push_back(State::OnDisk);
        } else {
            states_.push_back(State::Missing);
            pushTaskUnique(backgroundQueue, DownloadItemImage, items[i].id);
        }
    }
}

QPixmap ItemImages::image(int position) const {
    if (position < 0 || position >= size())
        return placeholder();
    const auto i = static_cast<size_t>(position);
    if (states_[i] != State::OnDisk)
        return placeholder();
    if (const QPixmap* cached = loaded_.object(position))
        return *cached;
    QPixmap picture(QString::fromStdString(itemImagePath(ids_[i])), "BMP");
    if (picture.isNull()) {
        // A broken file is fetched again once in a run; a service that keeps sending a file
        // that cannot be decoded is not asked again at every paint.
        states_[i] = State::Unreadable;
        if (refetched_.insert(ids_[i]).second)
            pushTaskUnique(backgroundQueue, DownloadItemImage, ids_[i]);
        return placeholder();
    }
    if (picture.size() != QSize(40, 40))
        picture = picture.scaled(40, 40);
    loaded_.insert(position, new QPixmap(picture)); // the cache owns it
    return picture;
}

void ItemImages::pictureArrived(int32_t itemId) {
    const int position = findItem(itemId);
    if (position < 0 || position >= size() || ids_[static_cast<size_t>(position)] != itemId)
        return;
    states_[static_cast<size_t>(position)] = State::OnDisk;
    loaded_.remove(position);
}

bool ItemImages::isPlaceholder(int position) const {
    return image(position).cacheKey() == placeholder().cacheKey();
}

QPixmap ItemImages::placeholder() {
    static const QPixmap blank = [] {
        QPixmap p(40, 40);
        p.fill(QColor(0xee, 0xee, 0xee));
        QPainter painter(&p);
        painter.setPen(QColor(0xbb, 0xbb, 0xbb));
        painter.drawRect(0, 0, 39, 39);
        return p;
    }();
    return blank;
}

void rebuildItemImages() {
    itemImages.rebuild(itemCatalog.items);
}
