// How big the shell's pages are on a monitor. The shell is drawn for 1024x768: pages 770 px
// wide with six application buttons to a row, the page running to the screen's bottom edge. A
// wider monitor gets wider pages with as many more buttons to a row as fit, and the page keeps
// a margin to the monitor's right and bottom edges like the tab column's.
#pragma once

namespace LumadeckPageLayout {

const int kDesignWidth = 1024;
const int kDesignPageWidth = 770;
const int kFewestButtonsPerRow = 6;
// An application button and the grid's spacing around it.
const int kButtonWidth = 107;
const int kButtonSpacing = 18;
// The tab column's margins: beside it, and to the screen's top and bottom edges.
const int kSideMargin = 25;
const int kEndMargin = 23;

struct Layout {
  int pageWidth = kDesignPageWidth;
  int buttonsPerRow = kFewestButtonsPerRow;
  int bottomMargin = 0;
};

// The layout on a monitor monitorWidth pixels wide whose page starts pageLeft pixels from the
// monitor's left edge (the room the tab column takes).
Layout ForMonitor(int monitorWidth, int pageLeft);

}  // namespace LumadeckPageLayout
