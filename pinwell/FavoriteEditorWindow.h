// Pinwell's window: every enabled application of the shell on the left, the student's favorites
// on the right, arrow buttons to add, remove and reorder, and Clear, Cancel, Apply and OK.
//
// Single-threaded: everything runs on the GTK main thread; no IPC callback is registered, the
// window only posts its reload message after a save.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "IPCStudentAPI.h"
#include "LibQELData.h"
#include "QELPicture.h"

class FavoriteEditorWindow {
 public:
  FavoriteEditorWindow();
  virtual ~FavoriteEditorWindow();
  FavoriteEditorWindow(const FavoriteEditorWindow&) = delete;
  FavoriteEditorWindow& operator=(const FavoriteEditorWindow&) = delete;

  // Builds the window and fills both views from the settings files. 0, or 1 when the window
  // cannot be created (nothing else is built then).
  int FavoriteEditorWindowInit();
  void FavoriteEditorWindowShow();
  void FavoriteEditorWindowHide();
  // Forgets the window, which is gone once the main loop has ended.
  void FavoriteEditorWindowClose();

  // True for an entry whose path equals the reference entry's path, byte for byte.
  class CCompareAppPath {
   public:
    explicit CCompareAppPath(const LibQELData::CApplicationInfo* reference)
        : m_pReference(reference) {}
    bool operator()(const LibQELData::CApplicationInfo* entry) const {
      return entry && entry->GetPath() == m_pReference->GetPath();
    }

   private:
    const LibQELData::CApplicationInfo* m_pReference;
  };

  // For tests: the widgets and the state a person's clicks change.
  GtkWidget* GetWindow() const { return window; }
  GtkWidget* GetAllAppTreeView() const { return m_pAllAppTreeView; }
  GtkWidget* GetFavoriteTreeView() const { return m_pFavoriteTreeView; }
  int IsModified() const { return m_iModified; }
  LibQELData::CApplicationInfo* GetSelectedFavorite() const { return m_pSelectedFavorite; }
  LibQELData::ApplicationInfoList* GetFavoriteList() {
    return m_pFavoriteData->GetPApplicationInfoList();
  }

 private:
  GtkWidget* CreateWindow();
  GtkWidget* CreateTreeView();
  GtkWidget* CreateArrowButton(GtkArrowType arrow, GtkShadowType shadow);
  void InitAllAppTreeViewData(GtkWidget* view);
  void InitFavoriteAppTreeViewData(GtkWidget* view);
  void AppendRow(GtkListStore* store, const LibQELData::CApplicationInfo* app);
  void LeftSelectionChanged(GtkWidget* selection);
  void RightSelectionChanged(GtkWidget* selection);
  void RightButtonClicked(GtkWidget* button);
  void LeftButtonClicked(GtkWidget* button);
  void UpButtonClicked(GtkWidget* button);
  void DownButtonClicked(GtkWidget* button);
  // Moves the selected favorite by step (-1 up, +1 down) and keeps it selected.
  void MoveSelectedFavorite(int step);
  void CloseWindow(FavoriteEditorWindow* editor);
  // Writes the favorites; on success posts the shell's reload message, on failure tells the
  // student. True when written.
  bool SaveFavorites();
  int ShowInformation(const std::string& text, GtkButtonsType buttons);

  static void LeftSelectionChangedStatic(GtkWidget* selection, void* self);
  static void RightSelectionChangedStatic(GtkWidget* selection, void* self);
  static void RightButtonClickedStatic(GtkWidget* button, void* self);
  static void LeftButtonClickedStatic(GtkWidget* button, void* self);
  static void UpButtonClickedStatic(GtkWidget* button, void* self);
  static void DownButtonClickedStatic(GtkWidget* button, void* self);
  static gboolean CloseWindowClickedStatic(GtkWidget* widget, GdkEvent* event, void* self);
  static void CancelButtonClickedStatic(GtkWidget* button, void* self);
  static void ClearButtonClickedStatic(GtkWidget* button, void* self);
  static void ApplyButtonClickedStatic(GtkWidget* button, void* self);
  static void OKButtonClickedStatic(GtkWidget* button, void* self);
  static void WindowDestroyedStatic(GtkWidget* widget, void* self);

  GtkWidget* window;
  GtkWidget* m_pAllAppTreeView;
  GtkWidget* m_pFavoriteTreeView;
  int m_iModified;
  IPCAPI::IPCStudentAPI* m_pIPCStudentAPI;
  LibQELData::CApplicationInfo* m_pSelectedApp;
  LibQELData::CApplicationInfo* m_pSelectedFavorite;
  LibQELData::CFavoriteData* m_pFavoriteData;
  std::vector<LibQELData::CApplicationInfo*>* m_pAllAppVector;
  LibQELData::CLumadeckData* m_pLumadeckData;
  // The rows' pictures, each file and each content decoded once.
  QELPicture::Cache m_Pictures;
};
