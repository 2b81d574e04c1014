// Building the shell's contents from Lumadeck.xml and Favorite.xml: one tab and one page of
// application buttons per category, then the Favorites tab; and the rebuild that replaces them.
#include "LumadeckWindow.h"

#include <libintl.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "LibQELDataCommon.h"
#include "LumadeckPageLayout.h"
#include "QELTrace.h"

using namespace LibQELData;

namespace {
const char* const kFavoritesPrefix = "Favorites#";
// The room between the tab column and the page: the box's spacing and the notebook's padding.
const int kBoxSpacing = 3;
const int kNotebookPadding = 2;

void FreeTabIndex(gpointer index) {
  delete static_cast<int*>(index);
}

// Per-application helpers run thousands of times per build; as plain functions they keep the
// log free of a trace pair per button.

// A favorite is shown only when some category offers its path as an enabled application; the
// enabled flag marks it as taken, so it appears once however many categories offer it.
void CollectFavorites(CApplicationInfo* app, ApplicationInfoList* favorites,
                      ApplicationInfoList* collected) {
  for (CApplicationInfo* favorite : *favorites) {
    if (favorite && favorite->GetEnable() == 0 && favorite->GetPath() == app->GetPath()) {
      favorite->SetEnable(1);
      collected->push_back(favorite);
    }
  }
}

// A name cut short by the ellipsis is offered whole as the button's tooltip.
void OfferFullNameWhenCut(GtkWidget* label, GtkAllocation*, gpointer button) {
  const bool cut = pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label)));
  gchar* tooltip = gtk_widget_get_tooltip_text(GTK_WIDGET(button));
  if (cut && !tooltip) {
    gtk_widget_set_tooltip_text(GTK_WIDGET(button), gtk_label_get_text(GTK_LABEL(label)));
  } else if (!cut && tooltip) {
    gtk_widget_set_tooltip_text(GTK_WIDGET(button), nullptr);
  }
  g_free(tooltip);
}

GtkWidget* CreateApplicationButton(CApplicationInfo* app, LumadeckImages::Cache& images) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_set_size_request(button, 107, 108);
  GtkWidget* content = gtk_vbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(content), 0);
  GtkWidget* image =
      LumadeckImages::NewImage(images, app->GetCustomIcon(), LumadeckImages::kApplicationIconSize);
  gtk_box_pack_start(GTK_BOX(content), image, TRUE, TRUE, 0);
  GtkWidget* text = gtk_label_new(app->GetName().c_str());
  gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
  gtk_box_pack_end(GTK_BOX(content), text, TRUE, TRUE, 0);
  g_signal_connect(text, "size-allocate", G_CALLBACK(OfferFullNameWhenCut), button);
  gtk_container_add(GTK_CONTAINER(button), content);
  return button;
}

// Button i of a grid: perRow to a row, row 0 and column 0 left empty.
void AttachApplicationButton(GtkWidget* grid, CApplicationInfo* app, int i, int perRow,
                             LumadeckImages::Cache& images) {
  GtkWidget* button = CreateApplicationButton(app, images);
  const guint column = i % perRow + 1;
  const guint row = i / perRow + 1;
  gtk_table_attach_defaults(GTK_TABLE(grid), button, column, column + 1, row, row + 1);
  g_signal_connect(button, "clicked", G_CALLBACK(LumadeckWindow::TabNaviButtonClicked), app);
}

}  // namespace

int LumadeckWindow::InitGtkWidget() {
  QEL_TRACE();
  m_BGFixed.clear();
  m_pApplicationInfoList->clear();
  const std::string favName = gettext("Favorites");

  hbox = gtk_hbox_new(FALSE, kBoxSpacing);
  gtk_widget_show(hbox);
  gtk_container_add(GTK_CONTAINER(window), hbox);
  m_pageLayout = MeasurePageLayout(BuildLeftColumn());
  BuildNotebook();

  int result = 0;
  if (m_pLumadeckData->LoadFromFile(CONFIG_FILE_DIR + LUMADECK) != 0) {
    CQELLog::WriteLine("Cannot load " + CONFIG_FILE_DIR + LUMADECK, QEL_LOG_FAILURE, "", false);
    BuildFallback(favName);
    result = 1;
  } else {
    ApplicationInfoList* favorites = nullptr;
    if (m_pFavoriteData->LoadFromFile(CONFIG_FILE_DIR + FAVORITE) == 0) {
      favorites = m_pFavoriteData->GetPApplicationInfoList();
    }
    CategoryList* categories = m_pLumadeckData->GetPCategoryInfoList();
    m_pstrVecFavorites->clear();
    if (categories) {
      for (CCategory* category : *categories) {
        if (category && category->GetName().compare(0, strlen(kFavoritesPrefix),
                                                    kFavoritesPrefix) == 0) {
          m_pstrVecFavorites->push_back(category->GetName());
        }
      }
      int iSameName = 2;
      for (CCategory* category : *categories) {
        if (category) {
          BuildCategoryTab(category, favName, favorites, iSameName);
        }
      }
    }
    BuildFavoritesTab(favName, favorites);
  }
  // After a rebuild the current tab stays in sight, however far down the column it is.
  m_LumadeckControl.KeepButtonVisible(m_iCurButtonNum);
  // Images made in this build keep their own references; the next build decodes afresh, so a
  // changed icon file shows after a rebuild.
  LumadeckImages::Clear(m_iconCache);
  m_pBackground.reset();
  m_bBackgroundLoaded = false;
  return result;
}

GtkWidget* LumadeckWindow::BuildLeftColumn() {
  QEL_TRACE();
  GtkWidget* leftBox = gtk_vbox_new(FALSE, 0);
  gtk_widget_show(leftBox);
  gtk_box_pack_start(GTK_BOX(hbox), leftBox, FALSE, FALSE, LumadeckPageLayout::kSideMargin);

  // Spacers keep the column off the screen's edges once the theme shows them; never shown here.
  GtkWidget* topSpacer = gtk_vbox_new(FALSE, 0);
  gtk_widget_set_size_request(topSpacer, 50, 5);
  gtk_box_pack_start(GTK_BOX(leftBox), topSpacer, FALSE, FALSE, 0);

  GtkWidget* column = m_LumadeckControl.Create();
  gtk_widget_show(column);
  gtk_box_pack_start(GTK_BOX(leftBox), column, TRUE, TRUE, 18);
  gtk_widget_set_name(column, "tabnav-normal-button");

  GtkWidget* bottomSpacer = gtk_vbox_new(FALSE, 0);
  gtk_widget_set_size_request(bottomSpacer, 50, 5);
  gtk_box_pack_end(GTK_BOX(leftBox), bottomSpacer, FALSE, FALSE, 0);

  m_LumadeckControl.SetScrollButtonSize(40, 25, 5);
  m_LumadeckControl.SetButtonSize(215, 55, 10);
  m_LumadeckControl.SetUpScrollButtonName("tabnav-up-button.GtkButton");
  m_LumadeckControl.SetDownScrollButtonName("tabnav-down-button.GtkButton");
  return leftBox;
}

// The pages fit the monitor the shell is on, after the room the tab column takes.
LumadeckPageLayout::Layout LumadeckWindow::MeasurePageLayout(GtkWidget* leftColumn) {
  QEL_TRACE();
  GdkScreen* screen = gtk_widget_get_screen(window);
  const int monitor = gtk_widget_get_realized(window)
                          ? gdk_screen_get_monitor_at_window(screen, gtk_widget_get_window(window))
                          : 0;
  GdkRectangle geometry{};
  gdk_screen_get_monitor_geometry(screen, monitor, &geometry);
  GtkRequisition column{};
  gtk_widget_size_request(leftColumn, &column);
  const int pageLeft =
      2 * LumadeckPageLayout::kSideMargin + column.width + kBoxSpacing + kNotebookPadding;
  return LumadeckPageLayout::ForMonitor(geometry.width, pageLeft);
}

void LumadeckWindow::BuildNotebook() {
  QEL_TRACE();
  // The margin below the pages, on a monitor larger than the shell's design.
  GtkWidget* margin = gtk_alignment_new(0, 0, 1, 1);
  gtk_alignment_set_padding(GTK_ALIGNMENT(margin), 0, m_pageLayout.bottomMargin, 0, 0);
  gtk_widget_show(margin);
  gtk_box_pack_start(GTK_BOX(hbox), margin, FALSE, FALSE, kNotebookPadding);
  notebook = gtk_notebook_new();
  gtk_container_add(GTK_CONTAINER(margin), notebook);
  gtk_widget_show(notebook);
  gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook), TRUE);
  gtk_notebook_set_tab_hborder(GTK_NOTEBOOK(notebook), 2);
  gtk_notebook_set_tab_vborder(GTK_NOTEBOOK(notebook), 2);
  gtk_notebook_set_tab_pos(GTK_NOTEBOOK(notebook), GTK_POS_LEFT);
  gtk_notebook_set_show_tabs(GTK_NOTEBOOK(notebook), FALSE);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), m_iCurButtonNum);
  gtk_notebook_set_show_border(GTK_NOTEBOOK(notebook), FALSE);
  g_signal_connect_after(notebook, "switch-page", G_CALLBACK(OnSwitchPageStatic), this);
}

// A page's buttons are shown when the page is first shown: with thousands of applications,
// laying out the hidden pages would cost the student most of a rebuild's time, and they are
// not seen before their tab is clicked. Connected after the notebook's own handler, so the page
// is already current and mapped: showing its buttons then maps them and queues their layout.
// (Shown before, the buttons of a never-mapped page kept a 1x1 size and were never drawn.)
void LumadeckWindow::OnSwitchPageStatic(GtkNotebook* book, gpointer, guint pageNum,
                                        gpointer data) {
  QEL_TRACE();
  if (!data) {
    return;
  }
  GtkWidget* page = gtk_notebook_get_nth_page(book, pageNum);
  if (page) {
    gtk_widget_show_all(page);
  }
}

void LumadeckWindow::BuildFallback(const std::string& favName) {
  QEL_TRACE();
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_show(fixed);
  m_BGFixed.push_back(fixed);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), fixed, nullptr);
  CreateTabButton(LUMADECK_TAB_FAVORITE, favName);
}

void LumadeckWindow::BuildCategoryTab(CCategory* category, const std::string& favName,
                                      ApplicationInfoList* favorites, int& iSameName) {
  QEL_TRACE();
  GtkWidget* fixed = CreatePage(m_pageLayout.pageWidth, 400);
  const std::string label = category->GetName() == favName
                                ? NumberedFavoritesLabel(favName, iSameName)
                                : category->GetName();
  CreateTabButton(category->GetCategoryIcon(), label);

  ApplicationInfoList* applications = category->GetPApplicationInfoList();
  GtkWidget* grid = CreateGrid(applications ? applications->size() : 0);
  gtk_container_add(GTK_CONTAINER(fixed), grid);
  if (!applications) {
    return;
  }
  int i = 0;
  for (CApplicationInfo* app : *applications) {
    if (!app || !app->GetEnable()) {
      continue;
    }
    AttachApplicationButton(grid, app, i++, m_pageLayout.buttonsPerRow, m_iconCache);
    if (favorites) {
      CollectFavorites(app, favorites, m_pApplicationInfoList);
    }
  }
}

// A category named like the Favorites tab gets the next free "Favorites#<n>"; the counter is
// shared by every category of one build.
std::string LumadeckWindow::NumberedFavoritesLabel(const std::string& favName, int& iSameName) {
  QEL_TRACE();
  for (;;) {
    std::string number;
    if (!ConvertInt2String(iSameName, number)) {
      return favName;
    }
    const std::string candidate = favName + "#" + number;
    if (std::find(m_pstrVecFavorites->begin(), m_pstrVecFavorites->end(), candidate) !=
        m_pstrVecFavorites->end()) {
      ++iSameName;
      continue;
    }
    m_pstrVecFavorites->push_back(candidate);
    ++iSameName;
    return candidate;
  }
}

// Puts the collected favorites in the order of Favorite.xml. The collected entries are the very
// entries of the file, so they are ordered by identity: a path listed twice keeps both entries
// in the file's order.
void LumadeckWindow::OrderFavorites(ApplicationInfoList* favorites) {
  QEL_TRACE();
  const std::unordered_set<const CApplicationInfo*> collected(m_pApplicationInfoList->begin(),
                                                              m_pApplicationInfoList->end());
  m_pApplicationInfoList->clear();
  for (CApplicationInfo* favorite : *favorites) {
    if (favorite && collected.count(favorite)) {
      m_pApplicationInfoList->push_back(favorite);
    }
  }
}

void LumadeckWindow::BuildFavoritesTab(const std::string& favName,
                                       ApplicationInfoList* favorites) {
  QEL_TRACE();
  GtkWidget* fixed = CreatePage(m_pageLayout.pageWidth, 550);
  CreateTabButton(LUMADECK_TAB_FAVORITE, favName);
  if (favorites) {
    OrderFavorites(favorites);
    GtkWidget* grid = CreateGrid(m_pApplicationInfoList->size());
    gtk_container_add(GTK_CONTAINER(fixed), grid);
    int i = 0;
    for (CApplicationInfo* entry : *m_pApplicationInfoList) {
      if (entry) {
        AttachApplicationButton(grid, entry, i++, m_pageLayout.buttonsPerRow, m_iconCache);
      }
    }
  }
  GtkButton* selected = m_LumadeckControl.GetButton(m_iCurButtonNum);
  if (selected) {
    gtk_widget_set_name(GTK_WIDGET(selected), "tabnav-selected-button.GtkButton");
  }
  m_LumadeckControl.SetButtonSize(215, 50, 8);
  GtkWidget* current = gtk_notebook_get_nth_page(
      GTK_NOTEBOOK(notebook), gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook)));
  if (current) {
    gtk_widget_show_all(current);
  }
}

// A page: a scrolled window whose viewport holds the fixed container the grid goes into.
// Returns the fixed container.
GtkWidget* LumadeckWindow::CreatePage(int width, int height) {
  QEL_TRACE();
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_set_border_width(GTK_CONTAINER(scrolled), 0);
  gtk_widget_set_size_request(scrolled, width, height);
  GtkWidget* fixed = gtk_fixed_new();
  // Its own window lets the page carry the theme's background image.
  gtk_widget_set_has_window(fixed, TRUE);
  SetRightSidesGround(fixed);
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), fixed);
  gtk_widget_show(fixed);
  gtk_widget_show(gtk_bin_get_child(GTK_BIN(scrolled)));
  gtk_widget_show(scrolled);
  m_BGFixed.push_back(fixed);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), scrolled, nullptr);
  return fixed;
}

GtkWidget* LumadeckWindow::CreateGrid(size_t applicationCount) {
  QEL_TRACE();
  // As many columns as a row holds, the empty first one included: every column, even an empty
  // one, adds its spacing to the page's width.
  const guint perRow = static_cast<guint>(m_pageLayout.buttonsPerRow);
  const guint rows = (static_cast<guint>(applicationCount) + perRow - 1) / perRow + 1;
  GtkWidget* grid = gtk_table_new(rows, perRow + 1, FALSE);
  gtk_widget_set_name(grid, "tabnav-app-button");
  gtk_table_set_row_spacings(GTK_TABLE(grid), 18);
  gtk_table_set_col_spacings(GTK_TABLE(grid), 18);
  return grid;
}

GtkWidget* LumadeckWindow::CreateTabButton(const std::string& iconFile, const std::string& label) {
  QEL_TRACE();
  const int pageCount = gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook));
  GtkWidget* button = gtk_button_new();
  gtk_widget_show(button);
  m_LumadeckControl.AddButton(GTK_BUTTON(button));
  // The index lives as long as its button.
  g_object_set_data_full(G_OBJECT(button), "user-data", new int(pageCount - 1), FreeTabIndex);
  g_signal_connect(button, "clicked", G_CALLBACK(TabNaviTabButtonClicked), this);
  gtk_container_set_border_width(GTK_CONTAINER(button), 2);

  GtkWidget* content = gtk_hbox_new(FALSE, 0);
  GtkWidget* image = LumadeckImages::NewImage(m_iconCache, iconFile, LumadeckImages::kTabIconSize);
  gtk_box_pack_start(GTK_BOX(content), image, FALSE, FALSE, 6);
  GtkWidget* text = gtk_label_new(label.c_str());
  gtk_label_set_max_width_chars(GTK_LABEL(text), 16);
  gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
  gtk_box_pack_start(GTK_BOX(content), text, FALSE, FALSE, 6);
  g_signal_connect(text, "size-allocate", G_CALLBACK(OfferFullNameWhenCut), button);
  gtk_widget_show(image);
  gtk_widget_show(text);
  gtk_widget_show(content);
  gtk_container_add(GTK_CONTAINER(button), content);
  return button;
}

// Call with the GDK lock held.
int LumadeckWindow::ReInitGtkWidget() {
  QEL_TRACE();
  if (!hbox || !window) {
    return 0;
  }
  m_iCurButtonNum = gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook));
  // Removing the box destroys the column, the notebook, every page and every button.
  gtk_container_remove(GTK_CONTAINER(window), hbox);
  hbox = nullptr;
  notebook = nullptr;
  m_LumadeckControl.Destroy();
  const int result = InitGtkWidget();
  gtk_widget_show(window);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), m_iCurButtonNum);
  return result;
}
