// quendel tree: the windows found, each under its parent, below "Desktop";
// with --elements, each top-level window's elements below it, before its
// child windows.
#include <algorithm>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "elements.h"
#include "output.h"
#include "quendel/WindowText.h"
#include "quendel/WindowTree.h"

namespace quendel::cli {

namespace {

struct TreeArgs {
  SearchOptions search;
  Format format = Format::Table;
  bool elements = false;
};

// The elements of a window of the tree: only a top-level window has them,
// owned ones too (a dialog is listed below the window that owns it).
bool HasElements(const TreeArgs& args, const TWindow& window) { return args.elements && window.Kind() == wkWindow; }

void AppendElementLines(WindowHandle window, int depth, std::string& lines) {
  WalkElements({window, {}}, 0, [&](const WalkedElement& at) {
    lines.append(static_cast<std::size_t>(depth + at.depth) * 2, ' ');
    lines += ElementTreeLine(at.element);
    lines += '\n';
  });
}

// The elements of a window as nested JSON arrays: each element's
// `children` holds the elements below it.
nlohmann::ordered_json ElementsJson(WindowHandle window) {
  auto top = nlohmann::ordered_json::array();
  std::vector<nlohmann::ordered_json*> levels{&top};
  WalkElements({window, {}}, 0, [&](const WalkedElement& at) {
    levels.resize(static_cast<std::size_t>(at.depth));
    nlohmann::ordered_json node = ElementJson(at.element);
    node["children"] = nlohmann::ordered_json::array();
    levels.back()->push_back(std::move(node));
    levels.push_back(&levels.back()->back()["children"]);
  });
  return top;
}

void WriteTextTree(const TreeArgs& args, const TQuendel& quendel, const std::vector<TreeEntry>& tree,
                   std::ostream& out) {
  out << "Desktop\n";
  std::string lines;
  for (const TreeEntry& entry : tree) {
    const TWindow& window = *quendel.Items(static_cast<std::int32_t>(entry.index));
    lines.clear();
    lines.append(static_cast<std::size_t>(entry.depth) * 2, ' ');
    lines += Hex8(window.Handle());
    lines += " \"";
    lines += EscapeControls(WindowTextToUtf8(window.Text()));
    lines += "\" [";
    lines += EscapeControls(WindowTextToUtf8(window.WindowClass()));
    lines += "]\n";
    if (HasElements(args, window)) AppendElementLines(window.Handle(), entry.depth, lines);
    out << lines;
  }
}

// The JSON tree nests `children` arrays down to this depth only: readers
// limit how deeply a document may nest (jq 1.6 refuses more than 85 levels
// of windows, Python's json module runs out of recursion before 500), and
// 32 levels make 67 of JSON, below the limits of the common readers. A
// window at this depth takes all its descendants in its `children`, in
// tree order, each with an empty `children`; their `depth` and `parent`
// tell the shape.
constexpr int JsonNestingDepth = 32;

// Written a node at a time as each window is read, as the dump with an
// indent of two of the nested arrays would write them: a node's
// `children` array stays open while the nodes below it come, and is
// closed when a node of its depth or less (or the end) comes.
void WriteJsonTree(const TreeArgs& args, const TQuendel& quendel, const std::vector<TreeEntry>& tree,
                   std::ostream& out) {
  // open[a]: the array a levels below the top one (which stands for the
  // root "Desktop") is open and has a node already. Its nodes' braces are
  // 2 + 4a blanks in, their members 4 + 4a, its closing bracket 4a.
  std::vector<bool> open{false};
  std::string text;
  const auto close = [&text, &open] {
    const std::size_t a = open.size() - 1;
    if (open.back()) {
      text += '\n';
      text.append(4 * a, ' ');
      text += ']';
    } else {
      text += "[]";
    }
    open.pop_back();
    if (!open.empty()) {
      text += '\n';
      text.append(2 + 4 * (a - 1), ' ');
      text += '}';
    }
  };
  for (const TreeEntry& entry : tree) {
    text.clear();
    // The array the node goes into: its depth's, or the deepest one.
    const auto a = static_cast<std::size_t>(std::min(entry.depth, JsonNestingDepth + 1) - 1);
    while (open.size() > a + 1) close();
    text += open.back() ? ",\n" : "[\n";
    open.back() = true;
    text.append(2 + 4 * a, ' ');
    text += "{\n";
    AppendRowJsonMembers(text, ReadRow(*quendel.Items(static_cast<std::int32_t>(entry.index))), 4 + 4 * a);
    text += ",\n";
    text.append(4 + 4 * a, ' ');
    text += "\"depth\": " + std::to_string(entry.depth) + ",\n";
    if (HasElements(args, *quendel.Items(static_cast<std::int32_t>(entry.index)))) {
      // The elements' own dump, each of its lines moved in to the member's
      // place.
      const std::string indent(4 + 4 * a, ' ');
      const std::string elements =
          ElementsJson(quendel.Items(static_cast<std::int32_t>(entry.index))->Handle())
              .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      text += indent + "\"elements\": ";
      for (char c : elements) {
        text += c;
        if (c == '\n') text += indent;
      }
      text += ",\n";
    }
    text.append(4 + 4 * a, ' ');
    text += "\"children\": ";
    if (entry.depth <= JsonNestingDepth) {
      open.push_back(false);  // written once the node's children are known
    } else {
      text += "[]\n";
      text.append(2 + 4 * a, ' ');
      text += '}';
    }
    out << text;
  }
  text.clear();
  while (!open.empty()) close();
  out << text << '\n';
}

int RunTree(const TreeArgs& args, std::ostream& out, std::ostream& err) {
  if (args.elements && !ElementsReachable(err)) return ExitFailure;
  TQuendel quendel;
  Search(quendel, args.search);
  // One parent read per window; the tree is built from these.
  const std::vector<TreeEntry> tree = BuildTree(WindowTreeChildren(quendel));

  switch (args.format) {
    case Format::Table:
      WriteTextTree(args, quendel, tree, out);
      break;
    case Format::Json:
      WriteJsonTree(args, quendel, tree, out);
      break;
    case Format::Csv: {
      std::vector<std::string> header = RowHeader();
      header.insert(header.begin(), "depth");
      WriteCsvRecord(out, header);
      for (const TreeEntry& entry : tree) {
        std::vector<std::string> fields =
            RowFields(ReadRow(*quendel.Items(static_cast<std::int32_t>(entry.index))));
        fields.insert(fields.begin(), std::to_string(entry.depth));
        WriteCsvRecord(out, fields);
      }
      break;
    }
  }
  return ExitOk;
}

}  // namespace

CLI::App* AddTreeCommand(CLI::App& app, Runner& runner) {
  auto args = std::make_shared<TreeArgs>();
  CLI::App* command = app.add_subcommand(
      "tree",
      "Show the windows found as a tree below \"Desktop\": each window under its parent, "
      "siblings in the reverse of list order; a window whose parent was not found is left out");
  AddSearchOptions(*command, args->search);
  AddFormatOption(*command, args->format);
  command->add_flag("--elements", args->elements,
                    "Show each top-level window's elements (the controls its toolkit draws, "
                    "through the accessibility layer) below it; table and json only");
  command->callback([args, &runner] {
    if (args->elements && args->format == Format::Csv) {
      throw CLI::ValidationError("--elements", "elements have no CSV form (give --format table or json)");
    }
    runner = [args](std::ostream& out, std::ostream& err) { return RunTree(*args, out, err); };
  });
  return command;
}

}  // namespace quendel::cli
