#pragma once

#include <functional>

// Blocks the calling thread for n seconds on a steady clock.
void sleepSeconds(int n);

// Tests replace the sleep so that nothing waits for real minutes; nullptr restores it.
void setSleepFunction(std::function<void(int)> sleep);

// Seconds on a steady clock, from an arbitrary start; tests replace it (nullptr restores it).
double steadySeconds();
void setClockFunction(std::function<double()> clock);
