/*
 * Runs the calling thread's pending Qt events, so handlers may run inside the call.
 */
#include "widgets/Pump.h"

#include <QCoreApplication>

namespace velmaro::ui {

void Pump() { QCoreApplication::processEvents(); }

}  // namespace velmaro::ui
