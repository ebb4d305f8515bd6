#pragma once
// How many threads are worth running at once.

namespace velmaro {

// The processors this process may run on (its affinity mask, as taskset and containers set it), at least 1.
unsigned UsableCores();

}  // namespace velmaro
