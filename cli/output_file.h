#pragma once
// The sweep's whole-file outputs (the CSV of a sweep or a merge) go through
// this one function: written beside the target and renamed over it when
// complete, so no reader ever sees half a file.

#include <string>
#include <string_view>

namespace tivra::cli {

// Empty on success, else the reason.
std::string WriteOutputFile(const std::string& path, std::string_view bytes);

}  // namespace tivra::cli
