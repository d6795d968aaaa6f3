#pragma once
// The sweep's whole-file outputs (the CSV of a sweep or a merge) go through
// the program's atomic writer (engine/atomic_file.h): no reader ever sees half
// a file, and a failed write leaves an older file as it was.

#include <string>

#include "engine/atomic_file.h"

namespace tivra::cli {

// "cannot be written: <reason>" for a failed write.
std::string WriteFailureText(const FileWriteError& error);

}  // namespace tivra::cli
