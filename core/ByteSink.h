#pragma once
// Where bytes go as they are made, a piece at a time: a save, a buffer, a pipe.
#include <cstdint>
#include <functional>
#include <span>

namespace velmaro {

using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

}  // namespace velmaro
