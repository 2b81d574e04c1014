/*
 * Builds a vbox holding an up scroll area, a vertical button box of tab buttons and a down scroll
 * area, and keeps the buttons in a vector in index order. The button box's size-allocate signal
 * drives scrolling. OnAllocate counts how many buttons fit, decides whether scrolling is needed
 * and clamps the first visible index. It shows only that window of buttons and shows or hides the
 * scroll areas when the need changes. The arrow handlers slide the window by one button, hiding
 * one end and showing the other, and update which arrows are sensitive. Create must come first:
 * the setters do nothing before it. Destroy resets every field to the defaults of InitalizeVar.
 */
#include "LumadeckControl.h"

#include "QELTrace.h"

LumadeckControl::LumadeckControl() {
  QEL_TRACE();
  InitalizeVar();
}

LumadeckControl::~LumadeckControl() {
  QEL_TRACE();
  Destroy();
}

// Also run by Destroy, so a Create after Destroy starts from these sizes, not from those set
// before.
void LumadeckControl::InitalizeVar() {
  QEL_TRACE();
  m_tabNaviControl = nullptr;
  m_contentVbuttonbox = nullptr;
  m_upScrollHbox = nullptr;
  m_upScrollVbox = nullptr;
  m_upScrollButton = nullptr;
  m_downScrollHbox = nullptr;
  m_downScrollVbox = nullptr;
  m_downScrollButton = nullptr;
  m_isCreated = 0;
  m_isNeedScroll = 0;
  m_showButtonNum = 0;
  m_startShowPos = 0;
  // -1 means no size request or allocation has been seen yet.
  m_requestHeight = -1;
  m_allocateHeight = -1;
  m_tabNaviControlWidth = 200;
  m_tabNaviControlHeight = -1;
  m_scrollButtonHeiht = 30;
  m_scrollButtonWidth = 50;
  m_scrollButtonTopBottomSpacing = 10;
  m_buttonHeight = 30;
  m_buttonWith = 60;
  m_buttonSpacing = 5;
  m_buttonRefList.clear();
  m_keepVisible = -1;
}

// One scroll area: a homogeneous hbox holding a homogeneous vbox holding the button, so the
// button sits centred with the top/bottom spacing around it.
GtkWidget* LumadeckControl::CreateScrollArea(GtkWidget** hbox, GtkWidget** vbox,
                                             GtkWidget** button, GtkArrowType arrow) {
  QEL_TRACE();
  *hbox = gtk_hbox_new(TRUE, 0);
  // The area's height is the button plus spacing above and below, 30 + 2 * 10 = 50 with the
  // defaults.
  gtk_widget_set_size_request(*hbox, -1, m_scrollButtonHeiht + 2 * m_scrollButtonTopBottomSpacing);
  gtk_widget_show(*hbox);
  *vbox = gtk_vbox_new(TRUE, 0);
  gtk_box_pack_start(GTK_BOX(*hbox), *vbox, FALSE, FALSE, 0);
  gtk_widget_show(*vbox);
  *button = gtk_button_new();
  gtk_widget_set_size_request(*button, m_scrollButtonWidth, m_scrollButtonHeiht);
  // An arrow, so the student sees which way the button moves the tabs.
  GtkWidget* sign = gtk_arrow_new(arrow, GTK_SHADOW_NONE);
  gtk_container_add(GTK_CONTAINER(*button), sign);
  gtk_widget_show(sign);
  gtk_box_pack_start(GTK_BOX(*vbox), *button, FALSE, FALSE, 0);
  gtk_widget_show(*button);
  return *hbox;
}

GtkWidget* LumadeckControl::Create() {
  QEL_TRACE();
  // A second Create builds nothing and returns the existing container.
  if (m_isCreated) {
    return m_tabNaviControl;
  }
  // The column keeps its own reference so that it outlives a parent that drops it.
  m_tabNaviControl = gtk_vbox_new(FALSE, 0);
  g_object_ref_sink(m_tabNaviControl);
  gtk_widget_set_size_request(m_tabNaviControl, m_tabNaviControlWidth, m_tabNaviControlHeight);
  gtk_widget_show(m_tabNaviControl);

  CreateScrollArea(&m_upScrollHbox, &m_upScrollVbox, &m_upScrollButton, GTK_ARROW_UP);
  gtk_box_pack_start(GTK_BOX(m_tabNaviControl), m_upScrollHbox, FALSE, FALSE, 0);

  m_contentVbuttonbox = gtk_vbutton_box_new();
  gtk_box_pack_start(GTK_BOX(m_tabNaviControl), m_contentVbuttonbox, TRUE, TRUE, 0);
  // A fixed requested height of 100 keeps the box's request from growing with its buttons, so the
  // allocation decides how many fit.
  gtk_widget_set_size_request(m_contentVbuttonbox, -1, 100);
  gtk_container_set_border_width(GTK_CONTAINER(m_contentVbuttonbox), 0);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(m_contentVbuttonbox), GTK_BUTTONBOX_START);
  gtk_box_set_spacing(GTK_BOX(m_contentVbuttonbox), m_buttonSpacing);
  gtk_widget_show(m_contentVbuttonbox);

  CreateScrollArea(&m_downScrollHbox, &m_downScrollVbox, &m_downScrollButton, GTK_ARROW_DOWN);
  gtk_box_pack_start(GTK_BOX(m_tabNaviControl), m_downScrollHbox, FALSE, FALSE, 0);

  // The handlers get this as data, so the column must outlive these widgets; Destroy destroys them
  // first.
  g_signal_connect(m_contentVbuttonbox, "size-request", G_CALLBACK(OnRequestionSizeCallBack),
                   this);
  g_signal_connect(m_contentVbuttonbox, "size-allocate", G_CALLBACK(OnAllocateSizeCallBack),
                   this);
  g_signal_connect(m_upScrollButton, "clicked", G_CALLBACK(OnUpScrollButtonClickedCallBack),
                   this);
  g_signal_connect(m_downScrollButton, "clicked", G_CALLBACK(OnDownScrollButtonClickedCallBack),
                   this);

  // The scroll areas start hidden; OnAllocate shows them once buttons overflow.
  gtk_widget_hide(m_upScrollHbox);
  gtk_widget_hide(m_downScrollHbox);
  m_isCreated = 1;
  return m_tabNaviControl;
}

int LumadeckControl::IsCreated() const {
  QEL_TRACE();
  return m_isCreated;
}

void LumadeckControl::Destroy() {
  QEL_TRACE();
  if (!m_isCreated) {
    return;
  }
  // The parent may already have destroyed the column and its children (a rebuild removes the
  // whole tree); only our reference kept the top container alive, so touch nothing else.
  GtkWidget* control = m_tabNaviControl;
  // Destroying may finalise nothing while our reference from ref_sink holds; the unref then frees
  // the container.
  gtk_widget_destroy(control);
  g_object_unref(control);
  InitalizeVar();
}

int LumadeckControl::AddButton(GtkButton* button) {
  QEL_TRACE();
  if (!m_isCreated || !GTK_IS_BUTTON(button)) {
    return -1;
  }
  m_buttonRefList.push_back(button);
  // The ref and unref balance, so the vector holds no reference of its own; the button box owns
  // each button.
  g_object_ref(button);
  gtk_widget_show_all(GTK_WIDGET(button));
  if (m_isNeedScroll) {
    // A button added while scrolling lies past the visible window.
    gtk_widget_hide_all(GTK_WIDGET(button));
    // The appended button is past the window's end, so the down arrow becomes sensitive.
    UpdateScrollButtonEnabledState();
  }
  gtk_widget_set_size_request(GTK_WIDGET(button), m_buttonWith, m_buttonHeight);
  gtk_container_add(GTK_CONTAINER(m_contentVbuttonbox), GTK_WIDGET(button));
  g_object_unref(button);
  return static_cast<int>(m_buttonRefList.size()) - 1;
}

GtkButton* LumadeckControl::GetButton(int index) const {
  QEL_TRACE();
  if (!m_isCreated || index < 0 || index >= static_cast<int>(m_buttonRefList.size())) {
    return nullptr;
  }
  return m_buttonRefList[index];
}

void LumadeckControl::RemoveButton(int index) {
  QEL_TRACE();
  if (!m_isCreated || index < 0 || index >= static_cast<int>(m_buttonRefList.size())) {
    return;
  }
  GtkWidget* button = GTK_WIDGET(m_buttonRefList[index]);
  m_buttonRefList.erase(m_buttonRefList.begin() + index);
  // The extra reference keeps the button alive through the remove until it is destroyed and
  // released.
  g_object_ref(button);
  gtk_container_remove(GTK_CONTAINER(m_contentVbuttonbox), button);
  gtk_widget_destroy(button);
  g_object_unref(button);
  // The index is compared with the window as it stood before the erase shifted later buttons down.
  const bool outsideWindow =
      index < m_startShowPos || index > m_startShowPos + m_showButtonNum - 1;
  if (m_isNeedScroll && outsideWindow) {
    UpdateScrollButtonEnabledState();
  }
}

int LumadeckControl::ButtonCount() const {
  QEL_TRACE();
  return static_cast<int>(m_buttonRefList.size());
}

GtkWidget* LumadeckControl::GetControl() const {
  QEL_TRACE();
  return m_isCreated ? m_tabNaviControl : nullptr;
}

void LumadeckControl::SetSize(int width, int height) {
  QEL_TRACE();
  if (!m_isCreated) {
    return;
  }
  m_tabNaviControlWidth = width;
  m_tabNaviControlHeight = height;
  gtk_widget_set_size_request(m_tabNaviControl, width, height);
}

void LumadeckControl::SetButtonSize(int width, int height, int spacing) {
  QEL_TRACE();
  if (!m_isCreated) {
    return;
  }
  m_buttonWith = width;
  m_buttonHeight = height;
  m_buttonSpacing = spacing;
  gtk_box_set_spacing(GTK_BOX(m_contentVbuttonbox), spacing);
  // Applies the new size to every child of the box, which holds only the tab buttons.
  gtk_container_foreach(GTK_CONTAINER(m_contentVbuttonbox), SetEachButtonSize, this);
}

void LumadeckControl::SetScrollButtonSize(int width, int height, int topBottomSpacing) {
  QEL_TRACE();
  if (!m_isCreated) {
    return;
  }
  m_scrollButtonWidth = width;
  m_scrollButtonHeiht = height;
  m_scrollButtonTopBottomSpacing = topBottomSpacing;
  // Kept equal to CreateScrollArea's height, so both paths give the same area size.
  const int areaHeight = height + 2 * topBottomSpacing;
  gtk_widget_set_size_request(m_upScrollHbox, -1, areaHeight);
  gtk_widget_set_size_request(m_downScrollHbox, -1, areaHeight);
  gtk_widget_set_size_request(m_upScrollButton, width, height);
  gtk_widget_set_size_request(m_downScrollButton, width, height);
}

void LumadeckControl::SetUpScrollButtonName(const gchar* name) {
  QEL_TRACE();
  if (m_isCreated) {
    gtk_widget_set_name(m_upScrollButton, name);
  }
}

void LumadeckControl::SetDownScrollButtonName(const gchar* name) {
  QEL_TRACE();
  if (m_isCreated) {
    gtk_widget_set_name(m_downScrollButton, name);
  }
}

void LumadeckControl::OnRequestionSizeCallBack(GtkWidget* widget, GtkRequisition* requisition,
                                               gpointer data) {
  QEL_TRACE();
  if (data) {
    static_cast<LumadeckControl*>(data)->OnRequestionSize(widget, requisition);
  }
}

void LumadeckControl::OnAllocateSizeCallBack(GtkWidget* widget, GtkAllocation* allocation,
                                             gpointer data) {
  QEL_TRACE();
  if (data) {
    static_cast<LumadeckControl*>(data)->OnAllocate(widget, allocation);
  }
}

void LumadeckControl::OnUpScrollButtonClickedCallBack(GtkWidget* widget, gpointer data) {
  QEL_TRACE();
  if (data) {
    static_cast<LumadeckControl*>(data)->OnUpScrollButtonClicked(widget);
  }
}

void LumadeckControl::OnDownScrollButtonClickedCallBack(GtkWidget* widget, gpointer data) {
  QEL_TRACE();
  if (data) {
    static_cast<LumadeckControl*>(data)->OnDownScrollButtonClicked(widget);
  }
}

void LumadeckControl::SetEachButtonSize(GtkWidget* widget, gpointer data) {
  QEL_TRACE();
  if (!data) {
    return;
  }
  auto* self = static_cast<LumadeckControl*>(data);
  gtk_widget_set_size_request(widget, self->m_buttonWith, self->m_buttonHeight);
}

void LumadeckControl::OnRequestionSize(GtkWidget*, GtkRequisition* requisition) {
  QEL_TRACE();
  // Only recorded for GetRequestHeight; the scrolling decision uses the allocation.
  m_requestHeight = requisition->height;
}

int LumadeckControl::TestShowNum(int parentLen, int childLen) {
  QEL_TRACE();
  // Integer division rounds down, and a zero child length yields 0 rather than a division by zero.
  return childLen == 0 ? 0 : parentLen / childLen;
}

void LumadeckControl::ShowScrollAreas(bool show) {
  QEL_TRACE();
  if (show) {
    gtk_widget_show(m_upScrollHbox);
    gtk_widget_show(m_downScrollHbox);
  } else {
    gtk_widget_hide(m_upScrollHbox);
    gtk_widget_hide(m_downScrollHbox);
  }
}

// Showing or hiding the scroll areas changes the height left to the button box, so GTK
// allocates it again and this runs a second time with the scroll state unchanged; that pass
// settles how many buttons are visible.
void LumadeckControl::OnAllocate(GtkWidget*, GtkAllocation* allocation) {
  QEL_TRACE();
  m_allocateHeight = allocation->height;
  const int buttonNum = static_cast<int>(m_buttonRefList.size());
  // n buttons need n heights plus n-1 gaps, so one extra spacing is added to the allocation.
  // Example: 400 px with 30 px buttons and 5 px spacing gives 405 / 35 = 11 buttons (380 px); 12
  // would need 415.
  const int buttonShowNumForAllocate =
      TestShowNum(m_allocateHeight + m_buttonSpacing, m_buttonHeight + m_buttonSpacing);
  const int isNeedScrollNext = buttonNum > buttonShowNumForAllocate ? 1 : 0;

  if (isNeedScrollNext) {
    // Keep the last button at the bottom of the window when the column grows.
    if (m_startShowPos + buttonShowNumForAllocate > buttonNum) {
      // Example: 15 buttons, start 6, and room growing to 11: 6 + 11 > 15, so start becomes 4 and
      // buttons 4..14 show.
      m_startShowPos = buttonNum - buttonShowNumForAllocate;
    }
    m_showButtonNum = buttonShowNumForAllocate;
    // A button that must stay in sight (the current tab after a rebuild) moves the window.
    if (m_keepVisible >= 0 && m_keepVisible < buttonNum && m_showButtonNum > 0) {
      if (m_keepVisible < m_startShowPos) {
        m_startShowPos = m_keepVisible;
      } else if (m_keepVisible >= m_startShowPos + m_showButtonNum) {
        m_startShowPos = m_keepVisible - m_showButtonNum + 1;
      }
    }
  } else {
    // Everything fits, so the window covers all buttons from the first.
    m_startShowPos = 0;
    m_showButtonNum = buttonNum;
  }

  if (isNeedScrollNext != m_isNeedScroll) {
    m_isNeedScroll = isNeedScrollNext;
    if (m_isNeedScroll) {
      ShowScrollAreas(true);
      UpdateScrollButtonEnabledState();
      UpdateButtonShownState();
    } else {
      ShowScrollAreas(false);
      // With the arrows hidden, their sensitivity is left as it was.
      UpdateButtonShownState();
    }
    return;
  }
  if (!m_isNeedScroll) {
    ShowScrollAreas(false);
  }
  UpdateButtonShownState();
  UpdateScrollButtonEnabledState();
}

void LumadeckControl::UpdateButtonShownState() {
  QEL_TRACE();
  // With m_showButtonNum 0, endPos falls below the start and every button is hidden.
  const int endPos = m_startShowPos + m_showButtonNum - 1;
  for (int i = 0; i < static_cast<int>(m_buttonRefList.size()); ++i) {
    GtkWidget* button = GTK_WIDGET(m_buttonRefList[i]);
    if (i >= m_startShowPos && i <= endPos) {
      gtk_widget_show(button);
    } else {
      gtk_widget_hide(button);
    }
  }
}

void LumadeckControl::UpdateScrollButtonEnabledState() {
  QEL_TRACE();
  const int buttonNum = static_cast<int>(m_buttonRefList.size());
  // Up is sensitive only when buttons lie before the window; down only when buttons lie past its
  // end.
  gtk_widget_set_sensitive(m_upScrollButton, m_startShowPos > 0);
  gtk_widget_set_sensitive(m_downScrollButton, m_startShowPos + m_showButtonNum < buttonNum);
}

void LumadeckControl::KeepButtonVisible(int index) {
  QEL_TRACE();
  m_keepVisible = index;
}

void LumadeckControl::ScrollToStart(int keepVisible) {
  QEL_TRACE();
  if (!m_isCreated) {
    return;
  }
  m_startShowPos = 0;
  // Only the state changes here; the resize queued below brings the allocation that applies it.
  m_keepVisible = keepVisible;
  // The next allocation places the visible window and shows its buttons.
  gtk_widget_queue_resize(m_contentVbuttonbox);
}

void LumadeckControl::OnDownScrollButtonClicked(GtkWidget*) {
  QEL_TRACE();
  m_keepVisible = -1;  // the student scrolls now
  const int buttonNum = static_cast<int>(m_buttonRefList.size());
  const int endNextPos = m_startShowPos + m_showButtonNum;
  // The window moves only when a button exists past its end. Example: 15 buttons, start 4, 11
  // shown: endNextPos 15 is not below 15, so nothing moves.
  if (m_startShowPos < endNextPos && endNextPos < buttonNum) {
    if (m_startShowPos >= 0) {
      gtk_widget_hide(GTK_WIDGET(m_buttonRefList[m_startShowPos]));
    }
    ++m_startShowPos;
    gtk_widget_show(GTK_WIDGET(m_buttonRefList[endNextPos]));
  }
  UpdateScrollButtonEnabledState();
}

void LumadeckControl::OnUpScrollButtonClicked(GtkWidget*) {
  QEL_TRACE();
  m_keepVisible = -1;
  const int buttonNum = static_cast<int>(m_buttonRefList.size());
  // Moves only when buttons lie before the window, hiding the one that falls off its end when it
  // exists.
  if (0 < m_startShowPos && m_startShowPos < buttonNum) {
    --m_startShowPos;
    const int endNextPos = m_startShowPos + m_showButtonNum;
    if (endNextPos < buttonNum) {
      gtk_widget_hide(GTK_WIDGET(m_buttonRefList[endNextPos]));
    }
    gtk_widget_show(GTK_WIDGET(m_buttonRefList[m_startShowPos]));
  }
  UpdateScrollButtonEnabledState();
}
