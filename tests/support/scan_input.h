#pragma once
// The mouse and the keys on a scan window, as the user works them.

class QAction;

namespace scan {
class TMDIChild;
}

namespace testing_support {

// A real mouse move onto (x, y) of the window's Image1. The cursor first goes
// one pixel aside, since a move to the position it already holds produces no
// event.
void moveMouseOnto(scan::TMDIChild *window, int x, int y);

// The same move, then a left click there.
void clickOnto(scan::TMDIChild *window, int x, int y);

// A right click at (x, y) of the window's Image1, then `item` chosen in the
// popup with the mouse; the popup must show, and be gone after the choice.
void chooseFromPopup(scan::TMDIChild *window, int x, int y, QAction *item);

// A key typed while the window has the focus: it reaches the window from its
// focused content, as the user's keys do.
void typeInto(scan::TMDIChild *window, char key);

} // namespace testing_support
