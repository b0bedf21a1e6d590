// The built-in scene dazo-render draws when no scene file is given: a tour of
// what the raster device does.
#pragma once

#include <nlohmann/json.hpp>

nlohmann::json BuildShowcaseScene();
