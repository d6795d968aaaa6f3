#pragma once
// SHA-256 of a byte string, as lower-case hex. The sweep journal names the
// sweep file it belongs to by this digest of the file's bytes.

#include <string>
#include <string_view>

namespace tivra::lab {

std::string Sha256Hex(std::string_view bytes);

}  // namespace tivra::lab
