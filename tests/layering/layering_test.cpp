// The layers point one way: ui -> core -> boxwell. This test reads every source file's includes
// and names each one that points the wrong way, so a stray include fails here rather than growing
// into a cycle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Violation {
  std::string file;     // relative to the source root, e.g. "core/store/path_service.cpp"
  std::string include;  // the included path as written
  std::string rule;
};

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Which rule, if any, an include of `included` from `file` breaks.
std::string brokenRule(const std::string& file, const std::string& included, bool angled) {
  if (startsWith(file, "boxwell/")) {
    if (!angled && !startsWith(included, "boxwell/")) return "the box store includes only itself";
    if (angled && (startsWith(included, "Q") || startsWith(included, "openssl/")))
      return "the box store uses only the standard library";
    return {};
  }
  if (startsWith(file, "core/")) {
    if (!angled && startsWith(included, "ui/")) return "core never includes ui";
    if (angled && (startsWith(included, "QtWidgets") || included == "QWidget" ||
                   included == "QApplication"))
      return "core never uses Qt Widgets";
  }
  if (!angled && startsWith(included, "ui/app/") && file != "main.cpp" &&
      !startsWith(file, "ui/app/"))
    return "only main.cpp includes the composition root";
  if (startsWith(file, "ui/kit/") && !angled && startsWith(included, "ui/") &&
      !startsWith(included, "ui/kit/") && !startsWith(included, "ui/l10n/"))
    return "ui/kit includes no feature folder";
  return {};
}

// The path of an `#include` line and whether it is written in angle brackets; nullopt for any
// other line.
std::optional<std::pair<std::string, bool>> includeOf(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return std::nullopt;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return std::nullopt;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return std::nullopt;
  const bool angled = line[i] == '<';
  const size_t end = line.find(angled ? '>' : '"', i + 1);
  if (end == std::string::npos) return std::nullopt;
  return std::make_pair(line.substr(i + 1, end - i - 1), angled);
}

std::vector<Violation> scan(const fs::path& root) {
  std::vector<Violation> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".inc") continue;
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      const auto inc = includeOf(line);
      if (!inc) continue;
      const std::string rule = brokenRule(rel, inc->first, inc->second);
      if (!rule.empty()) found.push_back({rel, inc->first, rule});
    }
  }
  return found;
}

std::string describe(const std::vector<Violation>& vs) {
  std::string out;
  for (const auto& v : vs) out += v.file + " includes \"" + v.include + "\": " + v.rule + "\n";
  return out;
}

TEST(Layering, SourceTreeKeepsItsLayers) {
  const auto found = scan(TAVIO_SOURCE_ROOT);
  EXPECT_TRUE(found.empty()) << describe(found);
}

TEST(Layering, EachPlantedViolationIsNamed) {
  const fs::path root = fs::temp_directory_path() / ("tavio-layering-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const auto plant = [&](const std::string& rel, const std::string& body) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << body;
  };
  plant("core/store/a.cpp", "#include \"core/base/date_time.h\"\n#include \"ui/kit/theme.h\"\n");
  plant("core/media/b.cpp", "#include <QWidget>\n");
  plant("boxwell/box/c.cpp", "#include \"core/memos/memo.h\"\n#include <QString>\n#include <vector>\n");
  plant("ui/kit/d.cpp", "#include \"ui/l10n/app_localizations.h\"\n#include \"ui/cards/card.h\"\n");
  plant("ui/home/e.cpp", "  #  include \"ui/app/my_app.h\"\n");
  plant("ui/app/f.cpp", "#include \"ui/app/app_startup.h\"\n");
  plant("main.cpp", "#include \"ui/app/my_app.h\"\n");

  const std::string text = describe(scan(root));
  fs::remove_all(root);
  for (const char* expected : {
           "core/store/a.cpp includes \"ui/kit/theme.h\"",
           "core/media/b.cpp includes \"QWidget\"",
           "boxwell/box/c.cpp includes \"core/memos/memo.h\"",
           "boxwell/box/c.cpp includes \"QString\"",
           "ui/kit/d.cpp includes \"ui/cards/card.h\"",
           "ui/home/e.cpp includes \"ui/app/my_app.h\"",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << "not reported: " << expected << "\n" << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
}

}  // namespace
