#include "LumadeckPageLayout.h"

#include <algorithm>

namespace LumadeckPageLayout {

Layout ForMonitor(int monitorWidth, int pageLeft) {
  Layout layout;
  if (monitorWidth <= kDesignWidth) {
    return layout;
  }
  const int room = monitorWidth - pageLeft - kSideMargin;
  layout.pageWidth = std::max(kDesignPageWidth, room);
  // A row of n buttons takes n buttons and n spacings: the grid's empty first column is
  // followed by one.
  layout.buttonsPerRow =
      std::max(kFewestButtonsPerRow, layout.pageWidth / (kButtonWidth + kButtonSpacing));
  layout.bottomMargin = kEndMargin;
  return layout;
}

}  // namespace LumadeckPageLayout
