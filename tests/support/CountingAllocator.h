#pragma once

// The real-time tests' program replaces the allocation functions: between these calls it counts
// every allocation made on the calling thread.
namespace testing_support
{
void startCountingAllocations();
long stopCountingAllocations();
} // namespace testing_support
