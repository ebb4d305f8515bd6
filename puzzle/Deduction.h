#pragma once
// The steps of the check after line solving: probing, and the greedy search for givens.
#include <vector>

#include "puzzle/Grid.h"
#include "puzzle/Propagation.h"

namespace velmaro::puzzle {

struct ProbeFindings {
  bool several = false;  // two complete solutions met: `first` and `second`
  States first;
  States second;
  bool haveSolution = false;  // one complete solution met on the way
  States solution;
};

// Tries every open cell both ways; keeps what one way refutes and what both ways agree on, until a
// whole round settles nothing more. `cells` is at a line-solving fixed point on entry and on return.
Outcome Probe(Propagator& propagator, States& cells, const Deadline& deadline, Counters& counters,
              ProbeFindings& findings);

// Givens leading from the line-solved `cells` to `goal`: greedy by how many cells a given settles, each
// checked by line solving, then every given that the others make unnecessary is dropped.
Outcome FindGivens(Propagator& propagator, const States& cells, const Grid& goal, const Deadline& deadline,
                   std::vector<Given>& givens);

std::int64_t CountUnknown(const States& cells);

}  // namespace velmaro::puzzle
