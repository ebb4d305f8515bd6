#pragma once
// How many threads are worth running at once.

namespace velmaro {

// The processors this process may run on (its affinity mask, as taskset and containers set it), at least 1.
unsigned UsableCores();
// Of those, how many the other programs leave idle at this moment: the tasks the kernel holds ready to
// run (this thread not counted), shared out over the processors online, taken from the usable ones.
// UsableCores() where that cannot be read.
unsigned IdleCores();

}  // namespace velmaro
