#pragma once
// An output of the run that names one of its inputs would destroy the input
// (written as the run goes, or before a later run can read it again), so the
// runner refuses it as a usage error before anything runs. Files are
// compared by device and inode, so another spelling or a link of the same
// file is caught too; an output that does not exist yet names no input.

#include <string>
#include <vector>

namespace tivra::cli {

struct NamedFile {
  std::string option;  // without the dashes, e.g. "rows"
  std::string path;    // empty: the option was not given
};

// True when both name one existing file.
bool SameFile(const std::string& a, const std::string& b);

// The reason for the first output that is the same file as an input, e.g.
// "--rows names the same file as --experiment: same.CAS"; empty when none.
std::string SameFileAsInput(const std::vector<NamedFile>& inputs,
                            const std::vector<NamedFile>& outputs);

// The reason for the first two outputs that name one file, e.g. "--png names
// the same file as --state: x": existing files by device and inode, new ones
// by their name with the links of its folders resolved. A character device
// (/dev/null, a terminal) may take any number of outputs.
std::string SameFileTwice(const std::vector<NamedFile>& outputs);

}  // namespace tivra::cli
