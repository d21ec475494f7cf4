#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

// A disk of a given free room for the store: an SQLite VFS that wraps the default one and,
// while it is the default, refuses with SQLITE_FULL every write or truncation that would grow
// a file past the room left, as a full filesystem does. Overwriting bytes a file already has
// needs no room; shrinking a file gives its bytes back. Connections opened while it lives use
// it; it hands the default back and must outlive them.
class QuotaVfs {
  public:
    static constexpr sqlite3_int64 unlimited = std::numeric_limits<sqlite3_int64>::max() / 2;

    QuotaVfs() : real_(sqlite3_vfs_find(nullptr)) {
        vfs_.iVersion = 1;
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.mxPathname = real_->mxPathname;
        vfs_.zName = "quota-test";
        vfs_.pAppData = this;
        vfs_.xOpen = &open;
        vfs_.xDelete = [](sqlite3_vfs* v, const char* name, int syncDir) {
            return self(v)->real_->xDelete(self(v)->real_, name, syncDir);
        };
        vfs_.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
            return self(v)->real_->xAccess(self(v)->real_, name, flags, out);
        };
        vfs_.xFullPathname = [](sqlite3_vfs* v, const char* name, int n, char* out) {
            return self(v)->real_->xFullPathname(self(v)->real_, name, n, out);
        };
        vfs_.xDlOpen = [](sqlite3_vfs* v, const char* name) {
            return self(v)->real_->xDlOpen(self(v)->real_, name);
        };
        vfs_.xDlError = [](sqlite3_vfs* v, int n, char* out) {
            self(v)->real_->xDlError(self(v)->real_, n, out);
        };
        vfs_.xDlSym = [](sqlite3_vfs* v, void* handle, const char* name) {
            return self(v)->real_->xDlSym(self(v)->real_, handle, name);
        };
        vfs_.xDlClose = [](sqlite3_vfs* v, void* handle) {
            self(v)->real_->xDlClose(self(v)->real_, handle);
        };
        vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) {
            return self(v)->real_->xRandomness(self(v)->real_, n, out);
        };
        vfs_.xSleep = [](sqlite3_vfs* v, int us) {
            return self(v)->real_->xSleep(self(v)->real_, us);
        };
        vfs_.xCurrentTime = [](sqlite3_vfs* v, double* now) {
            return self(v)->real_->xCurrentTime(self(v)->real_, now);
        };
        vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) {
            return self(v)->real_->xGetLastError(self(v)->real_, n, out);
        };
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~QuotaVfs() {
        handBackDefault();
        sqlite3_vfs_unregister(&vfs_);
    }
    // Connections opened from now on use the wrapped VFS again; those open still use this one.
    void handBackDefault() { sqlite3_vfs_register(real_, 1); }
    QuotaVfs(const QuotaVfs&) = delete;
    QuotaVfs& operator=(const QuotaVfs&) = delete;

    // The room left on this disk, in bytes.
    void setRoom(sqlite3_int64 bytes) { room_ = bytes; }
    sqlite3_int64 room() const { return room_; }
    // While set, every write fails as a failing device's does (EIO), whatever the room.
    void setFailing(bool failing) { failing_ = failing; }

    // Writes refused so far.
    int refusals() const { return refusals_; }

  private:
    sqlite3_vfs* real_;
    sqlite3_vfs vfs_{};
    std::atomic<sqlite3_int64> room_{unlimited};
    std::atomic<int> refusals_{0};
    std::atomic<bool> failing_{false};

    struct File {
        sqlite3_file base;
        QuotaVfs* owner;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static QuotaVfs* self(sqlite3_vfs* v) { return static_cast<QuotaVfs*>(v->pAppData); }
    static File* file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* real(sqlite3_file* f) { return file(f)->real(); }
    static const sqlite3_io_methods* methods(sqlite3_file* f) { return real(f)->pMethods; }

    // Takes the room a file growing to `end` needs; false (and nothing taken) when it is not
    // there.
    bool take(sqlite3_file* f, sqlite3_int64 end) {
        sqlite3_int64 size = 0;
        if (methods(f)->xFileSize(real(f), &size) != SQLITE_OK)
            return true;
        const sqlite3_int64 growth = end - size;
        if (growth <= 0)
            return true;
        sqlite3_int64 left = room_.load();
        do {
            if (growth > left) {
                ++refusals_;
                return false;
            }
        } while (!room_.compare_exchange_weak(left, left - growth));
        return true;
    }

    static int open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        QuotaVfs* q = self(v);
        File* wrapped = file(f);
        std::memset(wrapped, 0, sizeof(File));
        wrapped->owner = q;
        const int rc = q->real_->xOpen(q->real_, name, wrapped->real(), flags, outFlags);
        wrapped->base.pMethods = wrapped->real()->pMethods ? &ioMethods : nullptr;
        return rc;
    }

    static inline const sqlite3_io_methods ioMethods = {
        3,
        [](sqlite3_file* f) {
            const int rc = methods(f)->xClose(real(f));
            f->pMethods = nullptr;
            return rc;
        },
        [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
            return methods(f)->xRead(real(f), out, n, at);
        },
        [](sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
            if (file(f)->owner->failing_) {
                ++file(f)->owner->refusals_;
                errno = EIO;
                return SQLITE_IOERR_WRITE;
            }
            if (!file(f)->owner->take(f, at + n))
                return SQLITE_FULL;
            return methods(f)->xWrite(real(f), data, n, at);
        },
        [](sqlite3_file* f, sqlite3_int64 size) {
            sqlite3_int64 before = 0;
            methods(f)->xFileSize(real(f), &before);
            if (!file(f)->owner->take(f, size))
                return SQLITE_FULL;
            const int rc = methods(f)->xTruncate(real(f), size);
            if (rc == SQLITE_OK && size < before)
                file(f)->owner->room_ += before - size;
            return rc;
        },
        [](sqlite3_file* f, int flags) { return methods(f)->xSync(real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return methods(f)->xFileSize(real(f), size); },
        [](sqlite3_file* f, int lock) { return methods(f)->xLock(real(f), lock); },
        [](sqlite3_file* f, int lock) { return methods(f)->xUnlock(real(f), lock); },
        [](sqlite3_file* f, int* out) { return methods(f)->xCheckReservedLock(real(f), out); },
        [](sqlite3_file* f, int op, void* arg) {
            // A size hint would grow the file outside the quota's sight: let it go unused.
            if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE)
                return SQLITE_NOTFOUND;
            return methods(f)->xFileControl(real(f), op, arg);
        },
        [](sqlite3_file* f) { return methods(f)->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return methods(f)->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return methods(f)->xShmMap(real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
            return methods(f)->xShmLock(real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { methods(f)->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int deleteFlag) { return methods(f)->xShmUnmap(real(f), deleteFlag); },
        [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return methods(f)->xFetch(real(f), at, n, out);
        },
        [](sqlite3_file* f, sqlite3_int64 at, void* page) {
            return methods(f)->xUnfetch(real(f), at, page);
        },
    };
};
