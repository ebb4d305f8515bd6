#pragma once
// The puzzle window's texts come from the message tables, worded in the window's language, so that each
// text is written once, wherever the window shows it.
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "core/Messages.h"

namespace velmaro::ui {

inline std::string WindowTextUtf8(MessageId id, std::vector<MessageArg> args = {}) {
  return Message(id, std::move(args)).In(Language::kRussian);
}

inline QString WindowText(MessageId id, std::vector<MessageArg> args = {}) {
  return QString::fromStdString(WindowTextUtf8(id, std::move(args)));
}

}  // namespace velmaro::ui
