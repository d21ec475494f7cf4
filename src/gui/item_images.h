#pragma once

#include "records/records.h"

#include <QCache>
#include <QPixmap>

#include <string>
#include <unordered_set>
#include <vector>

// The pictures of the catalogue's items: image i is always the picture of item i, or a neutral
// placeholder while that picture is missing or unreadable. Pictures are read from disk when a
// row first shows them, so a large catalogue starts at once.
class ItemImages {
  public:
    // The ids whose picture file is in the picture folder, sorted; readable on any thread.
    using PictureIds = std::vector<int32_t>;
    static PictureIds picturesOnDisk();
    // For each item, whether its picture is among them; readable on any thread.
    static std::vector<bool> picturesPresent(const std::vector<Item>& items,
                                             const PictureIds& onDisk);
    // The ids of the items whose picture is not on disk: present[i] for items[i]. Any thread.
    static std::vector<int32_t> missingPictures(const std::vector<Item>& items,
                                                const std::vector<bool>& present);
    // Whether the picture of each of these items is on disk now. Any thread.
    static std::vector<bool> picturesPresent(const std::vector<int32_t>& itemIds);
    // Notes which pictures are on disk; downloads are queued apart (queuePictureDownloads).
    void rebuild(const std::vector<Item>& items, const std::vector<bool>& present);
    // Follows a change of some items (ascending ids, whether each picture is on disk) in a
    // catalogue that is now `items`, where items came or went when rowsMoved; the others keep
    // what they had.
    void itemsChanged(const std::vector<Item>& items, bool rowsMoved,
                      const std::vector<int32_t>& changedIds, const std::vector<bool>& present);
    int size() const { return static_cast<int>(ids_.size()); }
    // The picture of the item at this catalogue position.
    QPixmap image(int position) const;
    bool isPlaceholder(int position) const;
    // A picture the worker has just stored: shown from now on, without a rebuild.
    void pictureArrived(int32_t itemId);
    static QPixmap placeholder();
    // Forgets which unreadable pictures were fetched again, as a new run does.
    void forgetRefetches() { refetched_.clear(); }

  private:
    enum class State : unsigned char { Missing, OnDisk, Unreadable };
    std::vector<int32_t> ids_;
    mutable std::vector<State> states_;
    mutable QCache<int32_t, QPixmap> loaded_{4000}; // by item id: positions move
    // Items whose unreadable picture was already fetched again in this run.
    mutable std::unordered_set<int32_t> refetched_;
};

extern ItemImages itemImages;

// Queues the download of these pictures in one batch. Any thread: a million of them take tens
// of milliseconds, which the UI thread must not spend.
void queuePictureDownloads(const std::vector<int32_t>& itemIds);
