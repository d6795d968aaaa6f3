#pragma once
// The sweep's whole-file outputs (the CSV of a sweep or a merge) go through
// the program's atomic writer: no reader ever sees half a file, and a failed
// write leaves an older file as it was.

#include <string>
#include <string_view>

namespace tivra::cli {

// Empty on success, else the reason ("cannot be written: ...").
std::string WriteOutputFile(const std::string& path, std::string_view bytes);

}  // namespace tivra::cli
