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
    using FileNames = std::unordered_set<std::string>;
    // The names of the files in the picture folder; readable on any thread.
    static FileNames picturesOnDisk();
    // For each item, whether its picture is among the files; readable on any thread.
    static std::vector<bool> picturesPresent(const std::vector<Item>& items,
                                             const FileNames& onDisk);
    // Notes which pictures are on disk and queues the download of every missing one.
    void rebuild(const std::vector<Item>& items);
    void rebuild(const std::vector<Item>& items, const FileNames& onDisk);
    // The same with the look-up done apart: present[i] for items[i].
    void rebuild(const std::vector<Item>& items, const std::vector<bool>& present);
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
    mutable QCache<int, QPixmap> loaded_{4000};
    // Items whose unreadable picture was already fetched again in this run.
    mutable std::unordered_set<int32_t> refetched_;
};

extern ItemImages itemImages;

// Rebuilds itemImages for itemCatalog.
void rebuildItemImages();
