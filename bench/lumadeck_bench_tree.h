// The settings both sides of the shell benchmark show: 30 categories of 100 applications whose
// icons are 40 files shared among them (every seventh one missing), and 50 favorites spread over
// the categories. The shell reads them as Lumadeck.xml and Favorite.xml; the bare program
// (lumadeck_floor) makes the same names and icons from the same folder, so it needs no library
// of the suite.
//
// A changed category renames itself and its applications ("... b") and gives them the next icon;
// changed favorites likewise. A rebuild from one to the other changes what the student sees.
#pragma once

#include <string>
#include <vector>

namespace LumadeckBenchTree {

const int kCategories = 30;
const int kAppsPerCategory = 100;
const int kFavorites = 50;
const int kDistinctIcons = 40;

struct App {
  std::string name;
  std::string path;
  std::string icon;
};

struct Category {
  std::string name;
  std::string icon;
  std::vector<App> apps;
};

struct Tree {
  std::vector<Category> categories;
  std::vector<App> favorites;
};

inline std::string IconFile(const std::string& dir, int n) {
  return dir + "/icon" + std::to_string(n % kDistinctIcons) + ".png";
}

inline std::string AppIcon(const std::string& dir, int n, bool other) {
  return n % 7 == 0 ? dir + "/missing" + std::to_string(n) + ".png"
                    : IconFile(dir, n + (other ? 1 : 0));
}

// changedCategories: those whose names, application names and icons take the other variant
// (missing entries: unchanged); changedFavorites: the same for Favorite.xml.
inline Tree Make(const std::string& dir, const std::vector<bool>& changedCategories = {},
                 bool changedFavorites = false) {
  Tree tree;
  for (int c = 0; c < kCategories; ++c) {
    const bool other = c < static_cast<int>(changedCategories.size()) && changedCategories[c];
    const std::string suffix = other ? " b" : "";
    Category category{"Category " + std::to_string(c) + suffix, IconFile(dir, c), {}};
    for (int a = 0; a < kAppsPerCategory; ++a) {
      const int n = c * kAppsPerCategory + a;
      category.apps.push_back({"Application " + std::to_string(n) + suffix,
                               "/opt/app" + std::to_string(n), AppIcon(dir, n, other)});
    }
    tree.categories.push_back(category);
  }
  for (int f = 0; f < kFavorites; ++f) {
    const int n = (f * 61) % (kCategories * kAppsPerCategory);
    tree.favorites.push_back({"Favorite " + std::to_string(f) + (changedFavorites ? " b" : ""),
                              "/opt/app" + std::to_string(n), AppIcon(dir, n, changedFavorites)});
  }
  return tree;
}

inline std::vector<bool> Every(bool changed) { return std::vector<bool>(kCategories, changed); }

}  // namespace LumadeckBenchTree
