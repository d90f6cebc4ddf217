#pragma once
// Counts every operator new of the benchmark program (allocation_count.cpp replaces
// it), so a benchmark can show how many allocations its loop makes.

namespace quellor::bench {

long AllocationCount();

}  // namespace quellor::bench
