// The built-in scene dazo-render draws when no scene file is given: a tour of
// what the devices do, in panels side by side.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "contract/CCA_Rect.h"

// A part of a panel that shows one thing (a blend mode's cell, the DrawLine
// hairlines): --compare gives its figures on a line of their own.
struct ShowcasePart {
  std::string name;
  CCA_Rect rect;
};

struct ShowcasePanel {
  std::string title;
  CCA_Rect rect;  // device pixels, right and bottom excluded
  std::vector<ShowcasePart> parts;
  // The panel's calls are calls[firstCall, endCall) of the scene. Panels do
  // not overlap, each starts by painting its own background and none draws
  // into another, so any selection of them replays to the same pixels
  // inside them.
  size_t firstCall = 0;
  size_t endCall = 0;
};

struct ShowcaseOptions {
  // The panels' titles, the captions under the figures and the text panel's
  // lines (its DrawNormalText calls). Without them the panels draw no text
  // but the text panel's DrawTextString and the clip panel's word.
  bool labels = true;
};

struct Showcase {
  nlohmann::json scene;
  std::vector<ShowcasePanel> panels;
};

Showcase BuildShowcase(const ShowcaseOptions& options = ShowcaseOptions());
// BuildShowcase().scene.
nlohmann::json BuildShowcaseScene();
