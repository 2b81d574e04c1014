// Looksmith's window: the shell's background image, current theme, font name and size, checked
// and written back to the theme settings on OK.
//
// Runs on the GTK main thread inside the main loop that LooksmithApp runs with the GDK lock held;
// no IPC callback is registered, the window only posts its reload message after a save.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "IPCStudentAPI.h"
#include "LibQELData.h"

class LooksmithWindow {
 public:
  LooksmithWindow();
  virtual ~LooksmithWindow();
  LooksmithWindow(const LooksmithWindow&) = delete;
  LooksmithWindow& operator=(const LooksmithWindow&) = delete;

  // Builds the window and fills it from the theme settings. Returns 0.
  int LooksmithWindowInit();
  void LooksmithWindowShow();
  void LooksmithWindowHide();
  // Forgets the window, which is gone once the main loop has ended.
  void LooksmithWindowClose();

  // Splits a font description at its last space: font keeps what is before it, size gets what
  // follows. Without a space (or with an empty font) nothing changes. Returns 0.
  static int ParseFontString(std::string& font, std::string& size);
  // Removes leading and trailing blanks (0x20 only).
  static void TrimSpace(std::string& text);
  // Decimal form of value. Always true.
  static bool ConvertInt2String(int value, std::string& text);
  // Reads a decimal int as an input stream does: value is 0 when no number can be read or it
  // does not fit. True only when the stream reports no error.
  static bool ConvertString2Int(std::string& text, int& value);

  // For tests: the widgets a person fills in.
  GtkWidget* GetWindow() const { return window; }
  GtkWidget* GetImageEntry() const { return m_pImageEntry; }
  GtkWidget* GetThemeCombo() const { return m_pThemeCombo; }
  GtkWidget* GetFontNameEntry() const { return m_pFontNameEntry; }
  GtkWidget* GetFontSizeEntry() const { return m_pFontSizeEntry; }

 private:
  GtkWidget* CreateWindow();
  int InitUISetting();
  // The chosen file's full path, or null; the caller frees it.
  char* GetSelectFileName();
  void BrowseButtonClicked(GtkWidget* button);
  void ChangeButtonClicked(GtkWidget* button);
  // Non-zero when the data library rejects text; its message is then shown.
  int CheckISInputValid(const std::string& text, LooksmithWindow* owner);
  void ShowWarning(const std::string& text, GtkWindowPosition position = GTK_WIN_POS_NONE);
  // The checks of OK in order; false (one message shown, focus moved) at the first that fails.
  bool CheckFields(std::string& path, std::string& fontName, std::string& fontSize);
  void StoreFields(const std::string& path, const std::string& fontName,
                   std::string& fontSize);

  static void BrowseButtonClickedStatic(GtkWidget* button, void* self);
  static void ChangeButtonClickedStatic(GtkWidget* button, void* self);
  static void CancelButtonClickedStatic(GtkWidget* button, void* self);
  static void OKButtonClickedStatic(GtkWidget* button, void* self);
  static void WindowDestroyedStatic(GtkWidget* widget, void* self);

  GtkWidget* window;
  GtkWidget* m_pImageEntry;
  GtkWidget* m_pThemeCombo;
  GtkWidget* m_pFontNameEntry;
  GtkWidget* m_pFontSizeEntry;
  LibQELData::ThemeList* m_pThemeList;
  IPCAPI::IPCStudentAPI* m_pIPCStudentAPI;
  LibQELData::CQELThemeData* m_pThemeData;
};
