// The shell's vertical column of tab buttons. When the buttons do not all fit into the height
// GTK gives the button box, only a window of consecutive buttons is shown and an up and a down
// scroll button move that window one button at a time. The column knows nothing about tabs:
// the shell creates, fills and connects the buttons and uses the column to place, size, scroll
// and look them up by index.
//
// Runs on the main thread only (GTK signal handlers, or code holding the GDK lock).
#pragma once

#include <vector>

#include <gtk/gtk.h>

class LumadeckControl {
 public:
  LumadeckControl();
  virtual ~LumadeckControl();
  LumadeckControl(const LumadeckControl&) = delete;
  LumadeckControl& operator=(const LumadeckControl&) = delete;

  // Builds the column and returns its top container; the column keeps one reference on it.
  GtkWidget* Create();
  int IsCreated() const;
  // Destroys the column with every button and returns to the defaults of construction.
  void Destroy();

  // Index of the new button, or -1 when not created or when button is not a GtkButton.
  int AddButton(GtkButton* button);
  GtkButton* GetButton(int index) const;
  void RemoveButton(int index);
  int ButtonCount() const;
  GtkWidget* GetControl() const;

  void SetSize(int width, int height);
  void SetButtonSize(int width, int height, int spacing);
  void SetScrollButtonSize(int width, int height, int topBottomSpacing);
  void SetUpScrollButtonName(const gchar* name);
  void SetDownScrollButtonName(const gchar* name);
  // While the buttons scroll, the visible window moves so that this button is in it, until the
  // student scrolls with the arrows; -1 for none.
  void KeepButtonVisible(int index);
  // Back to the first button, as after Create, with the button index kept in sight as above: a
  // column kept over a rebuild then stands as a new one would.
  void ScrollToStart(int keepVisible);

  // Read-only view of the scrolling state, for the shell and its tests.
  int IsNeedScroll() const { return m_isNeedScroll; }
  int GetShowButtonNum() const { return m_showButtonNum; }
  int GetStartShowPos() const { return m_startShowPos; }
  int GetAllocateHeight() const { return m_allocateHeight; }
  int GetRequestHeight() const { return m_requestHeight; }
  GtkWidget* GetUpScrollButton() const { return m_isCreated ? m_upScrollButton : nullptr; }
  GtkWidget* GetDownScrollButton() const { return m_isCreated ? m_downScrollButton : nullptr; }

  static void OnRequestionSizeCallBack(GtkWidget* widget, GtkRequisition* requisition,
                                       gpointer data);
  static void OnAllocateSizeCallBack(GtkWidget* widget, GtkAllocation* allocation,
                                     gpointer data);
  static void OnUpScrollButtonClickedCallBack(GtkWidget* widget, gpointer data);
  static void OnDownScrollButtonClickedCallBack(GtkWidget* widget, gpointer data);
  static void SetEachButtonSize(GtkWidget* widget, gpointer data);

  void OnRequestionSize(GtkWidget* widget, GtkRequisition* requisition);
  void OnAllocate(GtkWidget* widget, GtkAllocation* allocation);
  void OnUpScrollButtonClicked(GtkWidget* widget);
  void OnDownScrollButtonClicked(GtkWidget* widget);

 private:
  void InitalizeVar();
  GtkWidget* CreateScrollArea(GtkWidget** hbox, GtkWidget** vbox, GtkWidget** button,
                              GtkArrowType arrow);
  void ShowScrollAreas(bool show);
  void UpdateButtonShownState();
  void UpdateScrollButtonEnabledState();
  static int TestShowNum(int parentLen, int childLen);

  GtkWidget* m_tabNaviControl;
  GtkWidget* m_contentVbuttonbox;
  GtkWidget* m_upScrollHbox;
  GtkWidget* m_upScrollVbox;
  GtkWidget* m_upScrollButton;
  GtkWidget* m_downScrollHbox;
  GtkWidget* m_downScrollVbox;
  GtkWidget* m_downScrollButton;
  int m_isCreated;
  int m_isNeedScroll;
  int m_showButtonNum;
  int m_startShowPos;
  int m_requestHeight;
  int m_allocateHeight;
  int m_tabNaviControlWidth;
  int m_tabNaviControlHeight;
  int m_scrollButtonHeiht;
  int m_scrollButtonWidth;
  int m_scrollButtonTopBottomSpacing;
  int m_buttonHeight;
  int m_buttonWith;
  int m_buttonSpacing;
  std::vector<GtkButton*> m_buttonRefList;
  int m_keepVisible;
};
