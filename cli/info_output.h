// What `info` and `pick` print about one window: every window fact under
// its label (table), key (JSON, an array of one object) or column (CSV).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "desktop.h"

namespace quendel::cli {

// One printed value: a window fact, or a field a command adds after them.
struct InfoField {
  std::string label;  // in the table, with `pad` blanks after it
  std::size_t pad = 1;
  std::string key;    // in JSON and CSV
  FactValue value;
  bool tableOnly = false;  // a line for people, not a field of JSON or CSV
};

// Every window fact of the window, read now, in the table's order. Before
// Left the table has one more line, Origin, that says what Left and Top are
// counted from: "screen", or the client area of the parent (a child window)
// or of the owner (an owned pop-up window, a dialog), with the window's
// place on the screen.
std::vector<InfoField> InfoFields(const TWindow& window);

void WriteInfo(const std::vector<InfoField>& fields, Format format, std::ostream& out);

}  // namespace quendel::cli
