#pragma once
// Runs of this same program as child processes: the binary that is running
// (/proc/self/exe), an exact argument vector and no shell, standard input and
// output on /dev/null and standard error into a file. A child ends with its
// parent: it is sent SIGTERM when the parent dies.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tivra::cli {

// Starts the child; returns its process id, or -1 with the reason in `why`.
pid_t StartSelf(const std::vector<std::string>& args, const std::string& stderr_file,
                std::string& why);

// "exit code 2", "killed by signal 9" for a waitpid status.
std::string DescribeExit(int status);

}  // namespace tivra::cli
