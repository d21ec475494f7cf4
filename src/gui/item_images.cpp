/*
 * Keeps an item id and a picture state for each catalogue position, and hands out pictures of 40
 * by 40 pixels. The static scans find which files are present, and rebuild or itemsChanged takes
 * that result on the UI thread. The image method decodes a file when it is first asked for and
 * caches it by item id, while pictureArrived marks a position as readable after a download. ids_
 * and states_ run parallel and must follow the catalogue's order, because positions from findItem
 * index both.
 */
#include "gui/item_images.h"

#include "core/task_queue.h"
#include "core/workspace.h"
#include "platform/ui_thread.h"
#include "store/catalog_store.h"

#include <QPainter>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <unordered_set>

ItemImages itemImages;

namespace {
// The item whose picture this file name is, or 0: only the exact name the download writes.
int32_t pictureItemId(const std::string& name) {
    int32_t id = 0;
    // from_chars stops at the first character that is not a digit and leaves id at 0 when there is
    // no number. The name built again from the id is therefore compared whole, which rejects a
    // name that merely starts with a number.
    std::from_chars(name.data(), name.data() + name.size(), id);
    return id > 0 && itemPictureFileName(id) == name ? id : 0;
}
} // namespace

// The folder is read once per rebuild instead of probing a million paths, and kept as numbers:
// a million file names as strings take seconds to hash.
ItemImages::PictureIds ItemImages::picturesOnDisk() {
    PictureIds ids;
    std::error_code error;
    // With an error_code a folder that cannot be opened gives no ids, and a failure midway keeps
    // those found so far. The increment overwrites an error left by is_regular_file, so one
    // unreadable entry does not end the scan.
    for (std::filesystem::directory_iterator it(dataDir() + "/img", error), end;
         !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        if (const int32_t id = pictureItemId(it->path().filename().native()))
            ids.push_back(id);
    }
    // Directory entries come in no set order, and picturesPresent searches these ids by halves.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<bool> ItemImages::picturesPresent(const std::vector<Item>& items,
                                              const PictureIds& onDisk) {
    std::vector<bool> present;
    present.reserve(items.size());
    for (const Item& item : items)
        present.push_back(std::binary_search(onDisk.begin(), onDisk.end(), item.id));
    return present;
}

std::vector<bool> ItemImages::picturesPresent(const std::vector<int32_t>& itemIds) {
    std::vector<bool> present;
    present.reserve(itemIds.size());
    std::error_code error;
    for (const int32_t id : itemIds)
        present.push_back(std::filesystem::is_regular_file(itemImagePath(id), error));
    return present;
}

std::vector<int32_t> ItemImages::missingPictures(const std::vector<Item>& items,
                                                 const std::vector<bool>& present) {
    std::vector<int32_t> missing;
    // Items beyond the end of present count as missing: three items with present {true, false}
    // give the second and third ids.
    for (size_t i = 0; i < items.size(); ++i)
        if (i >= present.size() || !present[i])
            missing.push_back(items[i].id);
    return missing;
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
        states_.push_back(i < present.size() && present[i] ? State::OnDisk : State::Missing);
    }
}

void ItemImages::itemsChanged(const std::vector<Item>& items, bool rowsMoved,
                              const std::vector<int32_t>& changedIds,
                              const std::vector<bool>& present) {
    assertUiThread();
    // An empty result means the item did not change, which differs from a changed item without a
    // picture. With changedIds {5, 9} and present {true, false}, id 5 gives OnDisk, 9 gives
    // Missing and 7 gives nothing. The search needs changedIds in ascending order.
    const auto changedState = [&](int32_t id) -> std::optional<State> {
        const auto at = std::lower_bound(changedIds.begin(), changedIds.end(), id);
        if (at == changedIds.end() || *at != id)
            return std::nullopt;
        const auto i = static_cast<size_t>(at - changedIds.begin());
        return i < present.size() && present[i] ? State::OnDisk : State::Missing;
    };
    for (const int32_t id : changedIds)
        loaded_.remove(id); // its picture is fetched again
    if (!rowsMoved) {
        // Each item keeps its place.
        for (const int32_t id : changedIds) {
            // The position comes from the current catalogue, so the id is compared before the
            // state at that place is overwritten.
            const int position = findItem(id);
            if (position >= 0 && position < size() && ids_[static_cast<size_t>(position)] == id)
                states_[static_cast<size_t>(position)] = *changedState(id);
        }
        return;
    }
    // The others keep their state; both are in catalogue order, so one walk finds them.
    std::vector<int32_t> ids;
    std::vector<State> states;
    ids.reserve(items.size());
    states.reserve(items.size());
    size_t old = 0;
    for (const Item& item : items) {
        State state = State::Missing;
        if (const auto changed = changedState(item.id)) {
            state = *changed;
        } else {
            // The walk never goes back, so it stays linear. From old ids {1, 2, 4} to items {1, 3,
            // 4} with 3 changed, item 4 skips the removed 2 and takes its own state. An item that
            // came in must be in changedIds: searched for here, it would run the walk to the end
            // and leave the later unchanged items Missing.
            while (old < ids_.size() && ids_[old] != item.id)
                ++old;
            if (old < ids_.size())
                state = states_[old];
        }
        ids.push_back(item.id);
        states.push_back(state);
    }
    ids_ = std::move(ids);
    states_ = std::move(states);
}

QPixmap ItemImages::image(int position) const {
    if (position < 0 || position >= size())
        return placeholder();
    const auto i = static_cast<size_t>(position);
    if (states_[i] != State::OnDisk)
        return placeholder();
    // The cache owns the object and may delete it at a later insert, so a copy is returned, not
    // the pointer.
    if (const QPixmap* cached = loaded_.object(ids_[i]))
        return *cached;
    QPixmap picture(QString::fromStdString(itemImagePath(ids_[i])), "BMP");
    if (picture.isNull()) {
        // A broken file is fetched again once in a run; a service that keeps sending a file
        // that cannot be decoded is not asked again at every paint.
        states_[i] = State::Unreadable;
        // The insert succeeds only the first time for an id, which limits the download to one. The
        // Unreadable state keeps later paints from decoding the file until pictureArrived,
        // itemsChanged or rebuild sets the state again.
        if (refetched_.insert(ids_[i]).second)
            pushTaskUnique(backgroundQueue, DownloadItemImage, ids_[i]);
        return placeholder();
    }
    // Proportions are not kept: a picture of 80 by 20 is stretched to fill the square.
    if (picture.size() != QSize(40, 40))
        picture = picture.scaled(40, 40);
    // Each entry has the default cost of 1, so the cache limit is a number of pictures.
    loaded_.insert(ids_[i], new QPixmap(picture)); // the cache owns it
    return picture;
}

void ItemImages::pictureArrived(int32_t itemId) {
    const int position = findItem(itemId);
    if (position < 0 || position >= size() || ids_[static_cast<size_t>(position)] != itemId)
        return;
    states_[static_cast<size_t>(position)] = State::OnDisk;
    // A cached picture would be returned before the new file is read.
    loaded_.remove(itemId);
}

bool ItemImages::isPlaceholder(int position) const {
    // Copies of a pixmap share its cache key, so no pixels are compared. The call to image may
    // read the file and change the state.
    return image(position).cacheKey() == placeholder().cacheKey();
}

QPixmap ItemImages::placeholder() {
    static const QPixmap blank = [] {
        QPixmap p(40, 40);
        p.fill(QColor(0xee, 0xee, 0xee));
        QPainter painter(&p);
        painter.setPen(QColor(0xbb, 0xbb, 0xbb));
        // A one-pixel outline covers one pixel more than the width given, so 39 draws the border
        // on pixels 0 to 39.
        painter.drawRect(0, 0, 39, 39);
        return p;
    }();
    return blank;
}

void queuePictureDownloads(const std::vector<int32_t>& itemIds) {
    backgroundQueue.pushUniqueBatch(DownloadItemImage, itemIds);
}
