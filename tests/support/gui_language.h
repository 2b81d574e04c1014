// GUI tests in another language: the process's locale and LANGUAGE switched for one scope, so
// gettext and GTK's own stock labels answer in that language, and restored afterwards.
//
//   QelTest::ScopedLanguage german("de", "de_DE.UTF-8");
//   ASSERT_TRUE(german.Active());   // false when the locale is not installed (scripts/deps)
#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace QelTest {

class ScopedLanguage {
 public:
  ScopedLanguage(const std::string& language, const std::string& locale);
  ~ScopedLanguage();
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

  bool Active() const { return m_active; }

 private:
  std::string m_oldLocale;
  std::string m_oldLanguage;
  bool m_hadLanguage = false;
  bool m_active = false;
};

// The texts of visible labels below root that the student cannot read whole: a label given
// less room than its text needs, or lying (partly) outside root's window. Labels that shorten
// their text on purpose (an ellipsis) are left out. Empty when every text fits.
std::vector<std::string> CutTexts(GtkWidget* root);

}  // namespace QelTest
