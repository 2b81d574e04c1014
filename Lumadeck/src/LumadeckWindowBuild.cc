// Building the shell's contents from Lumadeck.xml and Favorite.xml: one tab and one page of
// application buttons per category, then the Favorites tab; and the rebuild that replaces them.
#include "LumadeckWindow.h"

#include <libintl.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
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

// The parts of an application button a later build changes, kept on the button.
const char* const kButtonImage = "lumadeck-image";
const char* const kButtonLabel = "lumadeck-label";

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
  g_object_set_data(G_OBJECT(button), kButtonImage, image);
  g_object_set_data(G_OBJECT(button), kButtonLabel, text);
  g_signal_connect(button, "clicked", G_CALLBACK(LumadeckWindow::TabNaviButtonClicked), app);
  return button;
}

// A button of a changed page made to show another application, as CreateApplicationButton
// would show it: making and destroying thousands of buttons cost a rebuild of everything more
// than the toolkit's own build. What it already shows is left alone.
void ShowOtherApplication(GtkWidget* button, CApplicationInfo* app, LumadeckImages::Cache& images) {
  auto* text = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), kButtonLabel));
  if (app->GetName() != gtk_label_get_text(GTK_LABEL(text))) {
    // The tooltip belongs to the old name; the next allocation offers the new one when cut.
    gtk_widget_set_tooltip_text(button, nullptr);
    gtk_label_set_text(GTK_LABEL(text), app->GetName().c_str());
  }
  LumadeckImages::SetImage(
      images, static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), kButtonImage)),
      app->GetCustomIcon(), LumadeckImages::kApplicationIconSize);
  g_signal_handlers_disconnect_matched(
      button, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
      reinterpret_cast<gpointer>(LumadeckWindow::TabNaviButtonClicked), nullptr);
  g_signal_connect(button, "clicked", G_CALLBACK(LumadeckWindow::TabNaviButtonClicked), app);
}

// Button i of a grid: perRow to a row, row 0 and column 0 left empty.
GtkWidget* AttachApplicationButton(GtkWidget* grid, CApplicationInfo* app, int i, int perRow,
                                   LumadeckImages::Cache& images) {
  GtkWidget* button = CreateApplicationButton(app, images);
  const guint column = i % perRow + 1;
  const guint row = i / perRow + 1;
  gtk_table_attach_defaults(GTK_TABLE(grid), button, column, column + 1, row, row + 1);
  return button;
}

const char* const kSelectedName = "tabnav-selected-button.GtkButton";
// Application buttons a rebuild must have replaced or changed before it hands freed memory back.
const int kTrimAfterButtons = 500;

// Identities for the signatures: the picture an image shows (equal contents decode to one
// picture), and the page's layout.
std::string PictureKey(GdkPixbuf* picture) {
  char key[32];
  std::snprintf(key, sizeof key, "%p", static_cast<void*>(picture));
  return key;
}

std::string LayoutKey(const LumadeckPageLayout::Layout& layout) {
  return std::to_string(layout.pageWidth) + "x" + std::to_string(layout.buttonsPerRow);
}

// An entry as its button shows it and as a click uses it; the picture only when it is shown.
void AppendEntryKey(std::string& signature, CApplicationInfo* app, LumadeckImages::Cache* images) {
  signature += '\x1e';
  signature += app->GetName();
  signature += '\x1f';
  signature += app->GetPath();
  signature += '\x1f';
  signature += app->GetCustomIcon();
  signature += '\x1f';
  signature += std::to_string(app->GetEnable());
  if (images) {
    signature += '\x1f';
    signature += PictureKey(LumadeckImages::Picture(*images, app->GetCustomIcon(),
                                                    LumadeckImages::kApplicationIconSize));
  }
}

}  // namespace

// The first build makes everything; a rebuild (ReInitGtkWidget) comes here too and keeps what
// did not change: a page whose buttons, pictures and layout are the same stays as it is, and
// so does the tab column when every tab's label and picture are. What stays is put back into
// the state a first build leaves it in (tab names, column scroll, page scroll), so the student
// sees exactly what a fresh start shows.
int LumadeckWindow::InitGtkWidget() {
  QEL_TRACE();
  m_BGFixed.clear();
  m_pApplicationInfoList->clear();
  const std::string favName = gettext("Favorites");
  // Every file is read again; a picture whose content was seen last time is not decoded again.
  m_iconCache.BeginRound();

  if (!hbox) {
    hbox = gtk_hbox_new(FALSE, kBoxSpacing);
    gtk_widget_show(hbox);
    gtk_container_add(GTK_CONTAINER(window), hbox);
    m_pages.clear();
    m_tabSignature.clear();
    m_pLeftColumn = nullptr;
    m_pNotebookMargin = nullptr;
    notebook = nullptr;
  }
  // The column's width decides the pages' layout, so it comes before the pages are planned.
  if (!m_LumadeckControl.IsCreated()) {
    ReplaceLeftColumn();
  }

  // Both files go into new data objects; the current ones stay until the pages whose buttons
  // point into them are kept or replaced. Lumadeck.xml, thousands of entries, is parsed only
  // when its text changed: most rebuilds come from a favorites change.
  std::unique_ptr<CLumadeckData> lumadeck;
  std::unique_ptr<CFavoriteData> favoriteData(new CFavoriteData());
  const std::string lumadeckPath = CONFIG_FILE_DIR + LUMADECK;
  std::string lumadeckText;
  CLumadeckData* settings = nullptr;
  const bool read = CQELDataProvider::ReadFileText(lumadeckPath, lumadeckText) == 0;
  if (read && !m_lumadeckText.empty() && lumadeckText == m_lumadeckText) {
    settings = m_pLumadeckData;
  } else {
    lumadeck.reset(new CLumadeckData());
    if (read && lumadeck->LoadFromFileText(lumadeckText, lumadeckPath) == 0) {
      settings = lumadeck.get();
    }
  }
  std::vector<PagePlan> plans;
  int result = 0;
  if (!settings) {
    CQELLog::WriteLine("Cannot load " + lumadeckPath, QEL_LOG_FAILURE, "", false);
    result = 1;
  } else {
    ApplicationInfoList* favorites = nullptr;
    if (favoriteData->LoadFromFile(CONFIG_FILE_DIR + FAVORITE) == 0) {
      favorites = favoriteData->GetPApplicationInfoList();
    }
    CategoryList* categories = settings->GetPCategoryInfoList();
    m_pstrVecFavorites->clear();
    if (categories) {
      for (CCategory* category : *categories) {
        if (category && category->GetName().compare(0, strlen(kFavoritesPrefix),
                                                    kFavoritesPrefix) == 0) {
          m_pstrVecFavorites->push_back(category->GetName());
        }
      }
    }
    if (categories) {
      int iSameName = 2;
      for (CCategory* category : *categories) {
        if (category) {
          plans.push_back(PlanCategoryPage(category, favName, favorites, iSameName));
        }
      }
    }
    plans.push_back(PlanFavoritesPage(favName, favorites));
  }
  if (result != 0) {
    PagePlan fallback;
    fallback.kind = PagePlan::kFallback;
    fallback.label = favName;
    fallback.tabIcon = LUMADECK_TAB_FAVORITE;
    fallback.signature = "fallback";
    plans.push_back(fallback);
  }

  std::string tabs = result != 0 ? "fallback" : "tabs";
  for (const PagePlan& plan : plans) {
    tabs += '\n' + plan.label + '\x1f' + plan.tabIcon + '\x1f' +
            PictureKey(LumadeckImages::Picture(m_iconCache, plan.tabIcon,
                                               LumadeckImages::kTabIconSize));
  }
  const bool newColumn = tabs != m_tabSignature;
  if (newColumn && m_LumadeckControl.ButtonCount() > 0) {
    ReplaceLeftColumn();
  }
  if (!notebook) {
    BuildNotebook();
  }
  RefreshBackground();
  ArrangePages(plans);
  AdoptData(plans, lumadeck, favoriteData, result == 0);
  // The text the current settings were parsed from; none after a failed load.
  m_lumadeckText = result == 0 ? std::move(lumadeckText) : std::string();

  if (newColumn) {
    for (size_t i = 0; i < plans.size(); ++i) {
      CreateTabButton(plans[i].tabIcon, plans[i].label, static_cast<int>(i));
    }
    m_tabSignature = tabs;
  }
  StyleTabs(result == 0, newColumn);

  // As a new notebook would: the current page if it still exists, else the first.
  GtkNotebook* book = GTK_NOTEBOOK(notebook);
  gtk_notebook_set_current_page(book, m_iCurButtonNum < gtk_notebook_get_n_pages(book)
                                          ? m_iCurButtonNum
                                          : 0);
  GtkWidget* current = gtk_notebook_get_nth_page(book, gtk_notebook_get_current_page(book));
  if (current) {
    gtk_widget_show_all(current);
  }
  for (const Page& page : m_pages) {
    m_BGFixed.push_back(page.fixed);
  }
  // Pictures no page shows any more are released; those shown keep their own references.
  m_iconCache.EndRound();
  return result;
}

// The left column anew: the old one (if any) with all its tab buttons goes, and the pages'
// layout is measured against the new one.
void LumadeckWindow::ReplaceLeftColumn() {
  QEL_TRACE();
  if (m_pLeftColumn) {
    m_LumadeckControl.Destroy();
    gtk_widget_destroy(m_pLeftColumn);
  }
  m_pLeftColumn = BuildLeftColumn();
  gtk_box_reorder_child(GTK_BOX(hbox), m_pLeftColumn, 0);
  m_pageLayout = MeasurePageLayout(m_pLeftColumn);
  if (m_pNotebookMargin) {
    gtk_alignment_set_padding(GTK_ALIGNMENT(m_pNotebookMargin), 0, m_pageLayout.bottomMargin, 0,
                              0);
  }
  m_tabSignature.clear();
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
  m_pNotebookMargin = margin;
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

// A category's page as it would be built: its label (numbered when named like the Favorites
// tab), and everything its page shows. The signature covers every entry of the category, shown
// or not, so a kept page can take over the new entries' places.
LumadeckWindow::PagePlan LumadeckWindow::PlanCategoryPage(CCategory* category,
                                                          const std::string& favName,
                                                          ApplicationInfoList* favorites,
                                                          int& iSameName) {
  QEL_TRACE();
  PagePlan plan;
  plan.kind = PagePlan::kCategory;
  plan.category = category;
  plan.label = category->GetName() == favName ? NumberedFavoritesLabel(favName, iSameName)
                                              : category->GetName();
  plan.tabIcon = category->GetCategoryIcon();
  plan.signature = "category " + LayoutKey(m_pageLayout);
  ApplicationInfoList* applications = category->GetPApplicationInfoList();
  if (!applications) {
    return plan;
  }
  plan.signature += " " + std::to_string(applications->size());
  for (CApplicationInfo* app : *applications) {
    if (!app) {
      plan.signature += "\x1e-";
      continue;
    }
    AppendEntryKey(plan.signature, app, app->GetEnable() ? &m_iconCache : nullptr);
    if (app->GetEnable()) {
      plan.shown.push_back(app);
      if (favorites) {
        CollectFavorites(app, favorites, m_pApplicationInfoList);
      }
    }
  }
  return plan;
}

// The Favorites page: the collected favorites in the order of Favorite.xml, or no grid at all
// when the file could not be loaded.
LumadeckWindow::PagePlan LumadeckWindow::PlanFavoritesPage(const std::string& favName,
                                                           ApplicationInfoList* favorites) {
  QEL_TRACE();
  PagePlan plan;
  plan.kind = PagePlan::kFavorites;
  plan.label = favName;
  plan.tabIcon = LUMADECK_TAB_FAVORITE;
  plan.signature = "favorites " + LayoutKey(m_pageLayout);
  if (!favorites) {
    return plan;
  }
  plan.grid = true;
  plan.signature += " grid";
  OrderFavorites(favorites);
  for (CApplicationInfo* entry : *m_pApplicationInfoList) {
    if (entry) {
      plan.shown.push_back(entry);
      AppendEntryKey(plan.signature, entry, &m_iconCache);
    }
  }
  return plan;
}

// Keeps the pages whose signature is unchanged, in their new places, and builds the others.
// A changed page keeps its frame (scrolled window and fixed container) when a page of its kind
// is going anyway, and only its grid is made anew: GTK redraws the whole notebook when a page
// leaves it, which cost a favorites change more than its new buttons. The notebook's own page
// switches while pages come and go show nothing: only the page current at the end is shown, as
// in a first build.
void LumadeckWindow::ArrangePages(const std::vector<PagePlan>& plans) {
  QEL_TRACE();
  std::vector<Page> old;
  old.swap(m_pages);
  std::vector<int> kept(plans.size(), -1);
  std::vector<int> refilled(plans.size(), -1);
  std::vector<bool> taken(old.size(), false);
  for (size_t i = 0; i < plans.size(); ++i) {
    for (size_t j = 0; j < old.size(); ++j) {
      if (!taken[j] && old[j].kind == plans[i].kind && old[j].signature == plans[i].signature) {
        taken[j] = true;
        kept[i] = static_cast<int>(j);
        break;
      }
    }
  }
  for (size_t i = 0; i < plans.size(); ++i) {
    if (kept[i] >= 0 || plans[i].kind == PagePlan::kFallback) {
      continue;
    }
    for (size_t j = 0; j < old.size(); ++j) {
      if (!taken[j] && old[j].kind == plans[i].kind) {
        taken[j] = true;
        refilled[i] = static_cast<int>(j);
        break;
      }
    }
  }
  g_signal_handlers_block_by_func(notebook, reinterpret_cast<gpointer>(OnSwitchPageStatic), this);
  m_iReplacedButtons = 0;
  for (size_t j = 0; j < old.size(); ++j) {
    if (!taken[j]) {
      m_iReplacedButtons += static_cast<int>(old[j].shown.size());
      gtk_widget_destroy(old[j].scrolled);
    }
  }
  for (size_t i = 0; i < plans.size(); ++i) {
    const int position = static_cast<int>(i);
    if (kept[i] >= 0) {
      Page page = old[kept[i]];
      gtk_notebook_reorder_child(GTK_NOTEBOOK(notebook), page.scrolled, position);
      ResetPage(page);
      m_pages.push_back(page);
    } else if (refilled[i] >= 0) {
      const Page& frame = old[refilled[i]];
      gtk_notebook_reorder_child(GTK_NOTEBOOK(notebook), frame.scrolled, position);
      m_pages.push_back(RefillPage(frame, plans[i]));
    } else {
      m_pages.push_back(BuildPage(plans[i], position));
    }
  }
  g_signal_handlers_unblock_by_func(notebook, reinterpret_cast<gpointer>(OnSwitchPageStatic),
                                    this);
}

// A kept page as a first build leaves it: scrolled to its top, with this build's background.
void LumadeckWindow::ResetPage(const Page& page) {
  QEL_TRACE();
  if (GTK_IS_SCROLLED_WINDOW(page.scrolled)) {
    GtkAdjustment* vertical =
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(page.scrolled));
    if (vertical && gtk_adjustment_get_value(vertical) != 0) {
      gtk_adjustment_set_value(vertical, 0);
    }
  }
  if (m_bBackgroundChanged && page.kind != PagePlan::kFallback) {
    LumadeckBackground::Attach(m_pBackground, page.fixed);
    gtk_widget_queue_draw(page.fixed);
  }
}

LumadeckWindow::Page LumadeckWindow::BuildPage(const PagePlan& plan, int position) {
  QEL_TRACE();
  Page page;
  page.kind = plan.kind;
  page.signature = plan.signature;
  page.category = plan.category;
  page.shown = plan.shown;
  if (plan.kind == PagePlan::kFallback) {
    page.fixed = page.scrolled = gtk_fixed_new();
    gtk_widget_show(page.fixed);
    gtk_notebook_insert_page(GTK_NOTEBOOK(notebook), page.fixed, nullptr, position);
    return page;
  }
  page.fixed = CreatePage(m_pageLayout.pageWidth, PageHeight(plan.kind), position);
  page.scrolled = gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), position);
  FillPage(page, plan);
  return page;
}

// A changed page in the frame of one that goes, put back into the state a new page starts in.
// Its grid stays when the plan has one and the buttons keep their places (the same number to a
// row): the first buttons show the plan's applications, those left over go and the missing ones
// are added. Otherwise the grid is made anew.
LumadeckWindow::Page LumadeckWindow::RefillPage(const Page& frame, const PagePlan& plan) {
  QEL_TRACE();
  Page page = frame;
  page.signature = plan.signature;
  page.category = plan.category;
  page.shown = plan.shown;
  gtk_widget_set_size_request(page.scrolled, m_pageLayout.pageWidth, PageHeight(plan.kind));
  ResetPage(page);
  const bool keepGrid = page.grid && (plan.kind != PagePlan::kFavorites || plan.grid) &&
                        page.buttonsPerRow == m_pageLayout.buttonsPerRow;
  if (!keepGrid) {
    if (page.grid) {
      gtk_widget_destroy(page.grid);
    }
    page.grid = nullptr;
    m_iReplacedButtons += static_cast<int>(page.buttons.size());
    page.buttons.clear();
    FillPage(page, plan);
    return page;
  }
  const size_t reused = std::min(page.buttons.size(), plan.shown.size());
  for (size_t i = 0; i < reused; ++i) {
    ShowOtherApplication(page.buttons[i], plan.shown[i], m_iconCache);
  }
  for (size_t i = reused; i < page.buttons.size(); ++i) {
    gtk_widget_destroy(page.buttons[i]);
  }
  m_iReplacedButtons += static_cast<int>(page.buttons.size());
  page.buttons.resize(reused);
  gtk_table_resize(GTK_TABLE(page.grid), GridRows(plan.shown.size()),
                   static_cast<guint>(m_pageLayout.buttonsPerRow) + 1);
  for (size_t i = reused; i < plan.shown.size(); ++i) {
    page.buttons.push_back(AttachApplicationButton(page.grid, plan.shown[i], static_cast<int>(i),
                                                   m_pageLayout.buttonsPerRow, m_iconCache));
  }
  // New buttons show with their page, as on a new page (OnSwitchPageStatic, and the end of
  // InitGtkWidget for the current one).
  return page;
}

int LumadeckWindow::PageHeight(PagePlan::Kind kind) {
  return kind == PagePlan::kFavorites ? 550 : 400;
}

// The plan's grid of buttons into a page's fixed container; none on a Favorites page whose file
// could not be loaded. The grid is shown with its page (OnSwitchPageStatic).
void LumadeckWindow::FillPage(Page& page, const PagePlan& plan) {
  QEL_TRACE();
  page.buttonsPerRow = m_pageLayout.buttonsPerRow;
  if (plan.kind == PagePlan::kFavorites && !plan.grid) {
    return;
  }
  page.grid = CreateGrid(plan.shown.size());
  gtk_container_add(GTK_CONTAINER(page.fixed), page.grid);
  int i = 0;
  for (CApplicationInfo* app : plan.shown) {
    page.buttons.push_back(
        AttachApplicationButton(page.grid, app, i++, m_pageLayout.buttonsPerRow, m_iconCache));
  }
}

// The data objects of this build become the window's. A kept page's buttons point to entries of
// the previous objects; those entries equal the new ones (the signatures say so), so they
// change places: the page keeps its entries, now owned by the new objects, and the new entries
// go with the old objects.
void LumadeckWindow::AdoptData(const std::vector<PagePlan>& plans,
                               std::unique_ptr<CLumadeckData>& lumadeck,
                               std::unique_ptr<CFavoriteData>& favoriteData, bool loaded) {
  QEL_TRACE();
  for (size_t i = 0; i < plans.size() && i < m_pages.size(); ++i) {
    Page& page = m_pages[i];
    const PagePlan& plan = plans[i];
    if (page.kind == PagePlan::kCategory && page.category != plan.category) {
      std::swap(*page.category->GetPApplicationInfoList(),
                *plan.category->GetPApplicationInfoList());
      page.category = plan.category;
    } else if (page.kind == PagePlan::kFavorites && page.shown != plan.shown) {
      ApplicationInfoList* fresh = favoriteData->GetPApplicationInfoList();
      ApplicationInfoList* previous = m_pFavoriteData->GetPApplicationInfoList();
      for (size_t k = 0; k < page.shown.size() && k < plan.shown.size(); ++k) {
        std::replace(fresh->begin(), fresh->end(), plan.shown[k], page.shown[k]);
        std::replace(previous->begin(), previous->end(), page.shown[k], plan.shown[k]);
      }
      m_pApplicationInfoList->assign(page.shown.begin(), page.shown.end());
    }
  }
  // Without a new object the text was unchanged and the current one served.
  if (lumadeck) {
    delete m_pLumadeckData;
    m_pLumadeckData = lumadeck.release();
  }
  // Without Lumadeck.xml the favorites are not read, and the old ones stay.
  if (loaded) {
    delete m_pFavoriteData;
    m_pFavoriteData = favoriteData.release();
  }
}

// The selected name on the current tab, as a first build gives it; a kept column also loses
// the names earlier clicks gave and its scrolling, so it stands as a new one would.
void LumadeckWindow::StyleTabs(bool loaded, bool newColumn) {
  QEL_TRACE();
  if (newColumn) {
    if (loaded) {
      GtkButton* selected = m_LumadeckControl.GetButton(m_iCurButtonNum);
      if (selected) {
        NameTab(GTK_WIDGET(selected), kSelectedName);
      }
      m_LumadeckControl.SetButtonSize(215, 50, 8);
    }
    // After a rebuild the current tab stays in sight, however far down the column it is.
    m_LumadeckControl.KeepButtonVisible(m_iCurButtonNum);
    return;
  }
  for (int i = 0; i < m_LumadeckControl.ButtonCount(); ++i) {
    GtkWidget* button = GTK_WIDGET(m_LumadeckControl.GetButton(i));
    const bool selected = loaded && i == m_iCurButtonNum;
    const std::string name = gtk_widget_get_name(button);
    if (selected && name != kSelectedName) {
      NameTab(button, kSelectedName);
    } else if (!selected && name != G_OBJECT_TYPE_NAME(button)) {
      NameTab(button, nullptr);
    }
  }
  m_LumadeckControl.ScrollToStart(m_iCurButtonNum);
}

// A page: a scrolled window whose viewport holds the fixed container the grid goes into.
// Returns the fixed container.
GtkWidget* LumadeckWindow::CreatePage(int width, int height, int position) {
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
  gtk_notebook_insert_page(GTK_NOTEBOOK(notebook), scrolled, nullptr, position);
  return fixed;
}

// The rows a grid of applicationCount buttons takes, the empty first one included.
guint LumadeckWindow::GridRows(size_t applicationCount) const {
  const guint perRow = static_cast<guint>(m_pageLayout.buttonsPerRow);
  return (static_cast<guint>(applicationCount) + perRow - 1) / perRow + 1;
}

GtkWidget* LumadeckWindow::CreateGrid(size_t applicationCount) {
  QEL_TRACE();
  // As many columns as a row holds, the empty first one included: every column, even an empty
  // one, adds its spacing to the page's width.
  const guint perRow = static_cast<guint>(m_pageLayout.buttonsPerRow);
  GtkWidget* grid = gtk_table_new(GridRows(applicationCount), perRow + 1, FALSE);
  gtk_widget_set_name(grid, "tabnav-app-button");
  gtk_table_set_row_spacings(GTK_TABLE(grid), 18);
  gtk_table_set_col_spacings(GTK_TABLE(grid), 18);
  return grid;
}

GtkWidget* LumadeckWindow::CreateTabButton(const std::string& iconFile, const std::string& label,
                                           int page) {
  QEL_TRACE();
  GtkWidget* button = gtk_button_new();
  gtk_widget_show(button);
  m_LumadeckControl.AddButton(GTK_BUTTON(button));
  // The index lives as long as its button.
  g_object_set_data_full(G_OBJECT(button), "user-data", new int(page), FreeTabIndex);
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

// Call with the GDK lock held. The build keeps what did not change (InitGtkWidget); whatever it
// replaces goes with every widget in it, so no pointer to a replaced button survives.
int LumadeckWindow::ReInitGtkWidget() {
  QEL_TRACE();
  if (!hbox || !window) {
    return 0;
  }
  m_iCurButtonNum = gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook));
  const int result = InitGtkWidget();
  gtk_widget_show(window);
  // A rebuild runs on the IPC library's thread, whose allocations come from an arena of its
  // own; what the replaced and changed pages freed there stays with the process unless handed
  // back. Without this a shell rebuilt for everything grew by 5 MB in 20 rebuilds
  // (bench/lumadeck_bench).
  // Handing back takes 10 to 20 ms, more than a small change costs, whose freed memory the next
  // builds reuse anyway.
  if (m_iReplacedButtons >= kTrimAfterButtons) {
    malloc_trim(0);
  }
  return result;
}
