#pragma once

namespace velmaro::ui {

// Hands every pending event to Qt, then returns at once (no waiting for new events).
void Pump();

}  // namespace velmaro::ui
