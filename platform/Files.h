#pragma once
// Whole-file writes in the program's own error texts (reading is platform/InputFiles.h). Writes go to a
// temporary file in the target folder that replaces the target only when complete, so a failed save
// never loses a file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

// Throws Error("Cannot create file ...") or "Stream write error"; an existing file stays untouched then.
void WriteWholeFile(const std::string& path, std::string_view bytes);
inline void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Writes every byte to an open descriptor (retrying short writes); false when the write fails.
bool WriteAllToDescriptor(int fd, std::string_view bytes);

}  // namespace velmaro
