#pragma once

// The worker's work that the disk refused waits, all of it together (the inbox, the pictures,
// the answers downloaded ahead): tried sooner, it would be refused alike, and what it fetched
// would be fetched again for nothing. The wait is a pause of its own after each refusal, 1 s
// doubling to a minute while the refusals follow one another, and, for want of room, until room
// beyond what the refused work held is back or a minute has passed. On the worker's thread.

// The disk refused what the worker's work wrote, and that work has let go of what it held.
void diskRefusedWork(double now);

// Whether work that writes may be tried: nothing waits, or the wait is over.
bool diskWaitOver(double now);

// Sleeps a second at a time until diskWaitOver.
void waitOutDiskRefusal();

// Forgets the wait (a new run, or a test).
void resetDiskWait();
