/*
 * Switches the process's locale and the LANGUAGE variable for one scope, restoring both in the
 * destructor, and finds label texts that do not fit. CutTexts walks every widget below root, skips
 * invisible and ellipsizing labels, and keeps the text of each label that is either smaller than
 * its request or reaches outside root's allocation.
 */
#include "gui_language.h"

#include <clocale>
#include <cstdlib>
#include <vector>

#include "gui_util.h"

namespace QelTest {

ScopedLanguage::ScopedLanguage(const std::string& language, const std::string& locale) {
  // Passing nullptr only queries the current locale, which the destructor restores.
  const char* old = setlocale(LC_ALL, nullptr);
  m_oldLocale = old ? old : "C";
  const char* oldLanguage = getenv("LANGUAGE");
  m_hadLanguage = oldLanguage != nullptr;
  if (oldLanguage) {
    m_oldLanguage = oldLanguage;
  }
  // If the locale is not installed, Active() reports false, but LANGUAGE is set anyway.
  m_active = setlocale(LC_ALL, locale.c_str()) != nullptr;
  setenv("LANGUAGE", language.c_str(), 1);
}

ScopedLanguage::~ScopedLanguage() {
  setlocale(LC_ALL, m_oldLocale.c_str());
  if (m_hadLanguage) {
    setenv("LANGUAGE", m_oldLanguage.c_str(), 1);
  } else {
    unsetenv("LANGUAGE");
  }
}

std::vector<std::string> CutTexts(GtkWidget* root) {
  std::vector<std::string> cut;
  GtkAllocation rootArea;
  gtk_widget_get_allocation(root, &rootArea);
  for (GtkWidget* w : Descendants(root)) {
    if (!GTK_IS_LABEL(w) || !gtk_widget_is_drawable(w)) {
      continue;
    }
    if (gtk_label_get_ellipsize(GTK_LABEL(w)) != PANGO_ELLIPSIZE_NONE) {
      continue;
    }
    GtkRequisition needed;
    gtk_widget_get_child_requisition(w, &needed);
    GtkAllocation given;
    gtk_widget_get_allocation(w, &given);
    // Where the label lies inside root's window.
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(w, root, 0, 0, &x, &y);
    // For example, a label that needs 120 pixels but is given 100 is too small, and a 100-pixel
    // label at x=350 in a root 400 wide lies outside it.
    const bool tooSmall = given.width < needed.width || given.height < needed.height;
    const bool outside = x < 0 || y < 0 || x + given.width > rootArea.width ||
                         y + given.height > rootArea.height;
    if (tooSmall || outside) {
      cut.push_back(gtk_label_get_text(GTK_LABEL(w)));
    }
  }
  return cut;
}

}  // namespace QelTest
