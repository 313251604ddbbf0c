#pragma once

// Well-formed XML documents built to cost a careless parser dearly, for the
// tests and the fault campaign. Each is a map (root "map" with a "meta").

#include <string>

// About 80 KB: one 20 KB internal entity referenced 20,000 times, so that its
// expansion would be 400 MB.
std::string entityBombMap();

// `levels` nested elements inside the map's root.
std::string deeplyNestedMap(int levels);
