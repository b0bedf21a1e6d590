// SVG path data ("M 10 10 L 20 20 A 5 5 0 0 1 30 30 Z") to engine path records.
#pragma once

#include <string>

#include "contract/CCA_Path.h"

// Appends the path data to `path`. Returns an empty string on success, else a
// message naming the offending position.
std::string ParseSvgPath(const std::string& data, CCA_Path& path);
