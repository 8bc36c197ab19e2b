#pragma once

#include <vector>

namespace kestalunid::devserver {

// CREATE statements of every table and index; each may run on an existing file.
const std::vector<const char *> &schemaStatements();

} // namespace kestalunid::devserver
