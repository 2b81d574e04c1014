// Lumadeck's top-level window: a maximised, undecorated window below all others that takes the
// place of the desktop. The tab column on the left holds one tab per category and a last
// "Favorites" tab; the notebook on the right shows one page of application buttons per tab.
//
// Threads: construction, LumadeckWindowInit, the GTK handlers and the destructor run on the main
// thread; LumadeckWindowInit expects the GDK lock held by its caller, as gtk_main's handlers
// hold it. The IIPCStudentAPICallback operations run on the IPC library's thread and take the
// GDK lock themselves around every widget change; once they hold it, they do nothing if the
// window is gone.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "IPCStudentAPI.h"
#include "LibQELData.h"
#include "LumadeckBackground.h"
#include "LumadeckControl.h"
#include "LumadeckImages.h"
#include "LumadeckPageLayout.h"

class LumadeckWindow : public IPCAPI::IIPCStudentAPICallback {
 public:
  LumadeckWindow();
  ~LumadeckWindow() override;
  LumadeckWindow(const LumadeckWindow&) = delete;
  LumadeckWindow& operator=(const LumadeckWindow&) = delete;

  // IIPCStudentAPICallback, called on the IPC library's thread.
  void ConnectTeacherCallBack(std::string strTeacherID, int iReturn) override;
  void SearchTeacherCallBack(const std::list<std::string>& strTeacherList) override;
  void NotifyLockStatusChanged(bool bLock) override;
  void NotifyTabNavPolicyChanged() override;
  void NotifySchedulePolicyChanged() override;
  void NotifyTeacherStatusChanged(std::string strTeacherID, int iState) override;
  void SearchLocalProgramCallBack(std::string programsXML) override;
  void OnMessage(int MessageID, std::string Message) override;

  // Paints the current theme's background image behind widget (a page's fixed container).
  virtual void SetRightSidesGround(GtkWidget* widget);

  int LumadeckWindowInit();
  // The top-level window, named, classed and placed for the window manager, realised but not
  // shown (the first steps of LumadeckWindowInit).
  void CreateTopLevelWindow();
  void LumadeckWindowShow();
  void LumadeckWindowClose();
  int InitGtkWidget();
  int ReInitGtkWidget();
  bool ConvertInt2String(int iTemp, std::string& str);
  void InitStatusIcon();
  void CheckStudentInfo();

  static void TabNaviTabButtonClicked(GtkWidget* widget, gpointer data);
  static void TabNaviButtonClicked(GtkWidget* widget, gpointer data);
  static void TrayIconPopup(GtkStatusIcon* status_icon, guint button, guint32 activate_time,
                            gpointer popUpMenu);
  static void OnConnectTeacherMenuItemActive(GtkWidget* widget, gpointer data);
  static gboolean OnDeleteEventStatic(GtkWidget* widget, GdkEvent* event, gpointer data);
  static void OnWindowDestroyStatic(GtkWidget* widget, gpointer data);
  static void OnSwitchPageStatic(GtkNotebook* book, gpointer page, guint pageNum, gpointer data);

  // Read access for the program's tests and the benchmark.
  GtkWidget* GetWindow() const { return window; }
  GtkWidget* GetNotebook() const { return notebook; }
  GtkStatusIcon* GetTrayIcon() const { return trayicon; }
  LumadeckControl& GetControl() { return m_LumadeckControl; }
  int GetCurButtonNum() const { return m_iCurButtonNum; }
  const LumadeckPageLayout::Layout& GetPageLayout() const { return m_pageLayout; }
  int GetPreButtonNum() const { return m_iPreButtonNum; }
  const std::vector<GtkWidget*>& GetPageFixed() const { return m_BGFixed; }
  const std::vector<std::string>& GetFavoriteNames() const { return *m_pstrVecFavorites; }
  IPCAPI::IPCStudentAPI* GetIPC() const { return m_pIPCStudentAPI; }
  // True when logout came while a first-login window was open; the shell then ends unshown.
  bool SessionEnding() const { return m_bSessionEnding; }

 private:
  // A page to show, planned from the settings before anything is built. The signature holds
  // everything the page shows and every entry its buttons would carry.
  struct PagePlan {
    enum Kind { kCategory, kFavorites, kFallback };
    Kind kind = kCategory;
    std::string label;
    std::string tabIcon;
    LibQELData::CCategory* category = nullptr;  // a category page's category
    std::vector<LibQELData::CApplicationInfo*> shown;  // the entries of its buttons, in order
    bool grid = false;  // the Favorites page: Favorite.xml was loaded
    std::string signature;
  };
  // A page in the notebook, as built from its plan.
  struct Page {
    PagePlan::Kind kind = PagePlan::kCategory;
    std::string signature;
    GtkWidget* scrolled = nullptr;  // the notebook's child
    GtkWidget* fixed = nullptr;     // what the grid is in; the background is painted on it
    LibQELData::CCategory* category = nullptr;  // whose entries its buttons carry
    std::vector<LibQELData::CApplicationInfo*> shown;
    GtkWidget* grid = nullptr;        // the table of buttons, if any
    std::vector<GtkWidget*> buttons;  // the grid's buttons, in the order of shown
    int buttonsPerRow = 0;            // the layout they were placed in
  };

  void RunTutorseekAtStart();
  // Returns the column with its margins.
  GtkWidget* BuildLeftColumn();
  void ReplaceLeftColumn();
  LumadeckPageLayout::Layout MeasurePageLayout(GtkWidget* leftColumn);
  void BuildNotebook();
  PagePlan PlanCategoryPage(LibQELData::CCategory* category, const std::string& favName,
                            LibQELData::ApplicationInfoList* favorites, int& iSameName);
  PagePlan PlanFavoritesPage(const std::string& favName,
                             LibQELData::ApplicationInfoList* favorites);
  void ArrangePages(const std::vector<PagePlan>& plans);
  void ResetPage(const Page& page);
  Page BuildPage(const PagePlan& plan, int position);
  Page RefillPage(const Page& frame, const PagePlan& plan);
  void FillPage(Page& page, const PagePlan& plan);
  static int PageHeight(PagePlan::Kind kind);
  void AdoptData(const std::vector<PagePlan>& plans,
                 std::unique_ptr<LibQELData::CLumadeckData>& lumadeck,
                 std::unique_ptr<LibQELData::CFavoriteData>& favoriteData, bool loaded);
  void StyleTabs(bool loaded, bool newColumn);
  std::string NumberedFavoritesLabel(const std::string& favName, int& iSameName);
  void OrderFavorites(LibQELData::ApplicationInfoList* favorites);
  // Returns the page's fixed container.
  GtkWidget* CreatePage(int width, int height, int position);
  GtkWidget* CreateGrid(size_t applicationCount);
  guint GridRows(size_t applicationCount) const;
  GtkWidget* CreateTabButton(const std::string& iconFile, const std::string& label, int page);
  std::shared_ptr<LumadeckBackground> LoadRightSidesGround();
  void RefreshBackground();
  void SetTrayIconImage(bool bLock);
  void TabNaviTabButtonClickedReal(GtkWidget* widget);
  static void NameTab(GtkWidget* tab, const char* name);

  GtkWidget* window;
  GtkWidget* hbox;
  int m_iPreButtonNum;
  int m_iCurButtonNum;
  GtkStatusIcon* trayicon;
  GtkWidget* notebook;
  LumadeckControl m_LumadeckControl;
  std::vector<std::string>* m_pstrVecFavorites;
  LibQELData::CQELThemeData* m_pThemeData;
  LibQELData::ThemeList* m_pThemeList;
  std::vector<GtkWidget*> m_BGFixed;
  LibQELData::CLumadeckData* m_pLumadeckData;
  // The text of Lumadeck.xml that m_pLumadeckData was parsed from; empty after a failed load.
  std::string m_lumadeckText;
  LibQELData::CFavoriteData* m_pFavoriteData;
  LibQELData::ApplicationInfoList* m_pApplicationInfoList;
  IPCAPI::IPCStudentAPI* m_pIPCStudentAPI;
  LibQELData::CLockScheduleData m_LockSchedule;

  // Pictures of the current build, each distinct content decoded once and kept for the next
  // build while shown.
  LumadeckImages::Cache m_iconCache;
  // The page background, decoded once and shared by every page; whether the last build
  // changed it.
  std::shared_ptr<LumadeckBackground> m_pBackground;
  bool m_bBackgroundLoaded;
  bool m_bBackgroundChanged = false;
  // The pages in notebook order (the Favorites page last), the left column with its margins,
  // the notebook's margin, and what the tab column shows.
  std::vector<Page> m_pages;
  GtkWidget* m_pLeftColumn = nullptr;
  GtkWidget* m_pNotebookMargin = nullptr;
  std::string m_tabSignature;
  // Application buttons the last build replaced or gave other applications.
  int m_iReplacedButtons = 0;
  // A lock state that arrived before the tray icon existed: -1 none, else 0 or 1.
  int m_iPendingLock;
  // The tray icon's menu; the window keeps a reference, as nothing else holds it.
  GtkWidget* m_pTrayMenu;
  bool m_bSessionEnding = false;
  // The pages' size on the monitor of the current build.
  LumadeckPageLayout::Layout m_pageLayout;
};
