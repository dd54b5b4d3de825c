/*
 * Drives a scan window through Qt's simulated mouse and keyboard events, with the pointer placed
 * on the image before a button is pressed. The gtest assertions end only the helper they fail in,
 * so a calling test goes on unless it checks for a fatal failure itself.
 */
#include "support/scan_input.h"

#include "scan/Childwin.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace testing_support {

void moveMouseOnto(scan::TMDIChild *window, int x, int y)
{
    QTest::mouseMove(window->Image1, QPoint(x + 1, y));
    QTest::mouseMove(window->Image1, QPoint(x, y));
}

void clickOnto(scan::TMDIChild *window, int x, int y)
{
    moveMouseOnto(window, x, y);
    QTest::mouseClick(window->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

void chooseFromPopup(scan::TMDIChild *window, int x, int y, QAction *item)
{
    moveMouseOnto(window, x, y);
    QTest::mouseClick(window->Image1, Qt::RightButton, Qt::NoModifier, QPoint(x, y));
    // Pending events are handled first, so that the popup has had its chance to appear before it
    // is checked.
    QApplication::processEvents();
    ASSERT_TRUE(window->PopupMenu1->isVisible());
    QTest::mouseClick(window->PopupMenu1, Qt::LeftButton, Qt::NoModifier,
                      window->PopupMenu1->actionGeometry(item).center());
    QApplication::processEvents();
    ASSERT_FALSE(window->PopupMenu1->isVisible());
}

void typeInto(scan::TMDIChild *window, char key)
{
    window->setFocus();
    QWidget *target = QApplication::focusWidget();
    // focusWidget() is null when no widget of the application has the focus.
    ASSERT_TRUE(target && (target == window || window->isAncestorOf(target)));
    QTest::keyClick(target, key);
}

} // namespace testing_support
