#pragma once

#include "counter/counter_desk.h"

// A request kept from the service because this machine could not write what it needs to know
// afterwards. Each cause tells the person what happened and what to do.
enum class HeldRequest { Save, Invoice };
enum class HoldCause {
    DoubtNotRecorded, // the record that keeps a lost answer from being sent twice
};

void tellRequestHeld(const CounterDesk& desk, HeldRequest request, HoldCause cause);
