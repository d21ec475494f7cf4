#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Whether the disk takes what the program writes, on any thread. A write it refuses (no room
// left, or the device failing) is told in the log once per place and cause, and the status
// line says so (DiskState tasks) until every place that refused takes a write again.

enum DiskStateValue : int32_t {
    DiskWrites = 0,
    DiskFull = 1,
    DiskFailing = 2,
};

// place: what was being written ("db.db", "img"...); cause: the system's words for it.
void noteDiskRefused(DiskStateValue trouble, const std::string& place, const std::string& cause);
// A write to place reached the disk.
void noteDiskWritten(const std::string& place);
// Whether any place is refusing: a cheap look before noteDiskWritten on a hot path.
bool anyDiskRefusal();
DiskStateValue diskState();

// Refusals noted on this thread so far, and the trouble of the latest.
uint64_t diskRefusalsOnThisThread();
DiskStateValue lastDiskRefusalOnThisThread();

// Tells whether the disk refused anything this thread wrote since it was made, whatever the
// writer told its caller.
class DiskRefusalWatch {
  public:
    bool refused() const { return diskRefusalsOnThisThread() != before_; }

  private:
    uint64_t before_ = diskRefusalsOnThisThread();
};

// Whether the data folder has clearly more room than when the disk last said it was full: the
// work it refused is worth trying again.
bool diskRoomReturned();

// The work the disk refused has let go of what it held (its answer files, its transaction): the
// room now free is room it had and could not finish with, so only room beyond it has returned.
void noteRefusedWorkReleased();

// How many times the disk went from refusing to writing since it was reset.
uint64_t diskRecoveries();

// Tests replace what the data folder's free room is read from; nullptr restores it.
void setDiskRoomProbe(std::function<uintmax_t()> probe);

// The trouble an error number of a failed write means.
DiskStateValue troubleOfErrno(int error);

// Forgets every refusal (a new run, or a test).
void resetDiskHealth();
