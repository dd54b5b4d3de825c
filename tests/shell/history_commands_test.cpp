// "Annuler" and "Rétablir" on the real program: every kind of operation on
// the traces, made in two windows, is undone one at a time back to the
// opened pictures, each state compared whole (table with its centres, buffer, fin,
// ligne_courante, SpinLigne, the working images), then redone
// forward again; undoing activates the window the operation was made in.

#include "shell_fixture.h"
#include "support/scan_input.h"

#include <QMdiArea>
#include <QMenu>

using namespace shell_test;

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;
constexpr int kLineColumns[] = {40, 110, 180, 250};

class HistoryTest : public ShellTest {
protected:
    scan::TMDIChild *openLines(const QString &name)
    {
        EXPECT_TRUE(
            testing_support::redLinesPicture(kWidth, kHeight, kLineColumns).save(dir.filePath(name), "BMP"));
        return open(dir.filePath(name));
    }

    struct WindowState {
        std::vector<std::int32_t> table;
        std::vector<double> centres;
        std::int32_t ligne_courante;
        QImage marks;
        bool operator==(const WindowState &) const = default;
    };
    struct State {
        std::vector<WindowState> windows;
        std::vector<std::int32_t> tampon;
        std::int32_t fin, spinLigne;
        bool operator==(const State &) const = default;
    };
    State state() const
    {
        State s{{}, {}, form->traceBuffer().fin, form->toolbar().SpinLigne->value()};
        for (scan::TMDIChild *w : form->scanWindows()) {
            WindowState ws{{}, {}, w->ligne_courante, w->Image1->bitmap().image()};
            for (int l = 1; l <= scan::kLineCount; ++l)
                for (int r = 1; r <= scan::kTableRows; ++r)
                    ws.table.push_back(w->lignes.at(l, r).x), ws.centres.push_back(w->lignes.at(l, r).centre);
            s.windows.push_back(std::move(ws));
        }
        s.tampon.assign(form->traceBuffer().pts_ligne.begin(), form->traceBuffer().pts_ligne.end());
        return s;
    }
};

TEST_F(HistoryTest, EveryOperationIsUndoneAndRedoneWhole)
{
    scan::TMDIChild *a = openLines(QStringLiteral("a.bmp"));
    scan::TMDIChild *b = openLines(QStringLiteral("b.bmp"));
    ASSERT_TRUE(a && b);
    std::vector<State> states{state()};
    std::vector<scan::TMDIChild *> madeIn;
    const auto did = [&](scan::TMDIChild *w) {
        states.push_back(state());
        madeIn.push_back(w);
        ASSERT_FALSE(states.back() == states[states.size() - 2])
            << "operation " << madeIn.size() << " changed nothing";
    };
    using testing_support::clickOnto, testing_support::typeInto, testing_support::chooseFromPopup;
    clickOnto(a, kLineColumns[0] - 2, 3); // a trace
    did(a);
    typeInto(a, 'x');
    clickOnto(a, kLineColumns[0], 100); // a cut
    did(a);
    typeInto(a, 'w'); // "Ligne suivante"
    did(a);
    clickOnto(b, kLineColumns[1] - 2, 3); // in the other window: commits a's trace into b's table
    did(b);
    chooseFromPopup(b, 10, 10, b->effacerligne1); // line SpinLigne, which the buffer holds
    did(b);
    chooseFromPopup(b, 10, 3, b->tracertoutes1);
    did(b);
    clickOnto(a, kLineColumns[2] - 2, 3);
    did(a);
    chooseFromPopup(a, 10, 10, a->valider1);
    did(a);
    ASSERT_TRUE(errors.messages().isEmpty());

    for (std::size_t i = states.size() - 1; i > 0; --i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(form->EditUndoItem->isEnabled());
        QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(state() == states[i - 1]);
        EXPECT_EQ(form->mdiArea()->activeSubWindow(), madeIn[i - 1]);
    }
    EXPECT_FALSE(form->EditUndoItem->isEnabled());
    for (std::size_t i = 1; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(form->EditRedoItem->isEnabled());
        QTest::keyClick(form, i % 2 ? Qt::Key_Y : Qt::Key_Z,
                        i % 2 ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(state() == states[i]);
    }
    EXPECT_FALSE(form->EditRedoItem->isEnabled());
    EXPECT_TRUE(errors.messages().isEmpty());

    // The same from the end of a scan window's popup menu.
    const QList<QAction *> popup = a->PopupMenu1->actions();
    ASSERT_GE(popup.size(), 3);
    EXPECT_TRUE(popup[popup.size() - 3]->isSeparator());
    EXPECT_EQ(popup[popup.size() - 2], form->EditUndoItem);
    EXPECT_EQ(popup.back(), form->EditRedoItem);
    chooseFromPopup(a, 10, 10, form->EditUndoItem);
    EXPECT_TRUE(state() == states[states.size() - 2]);
}

TEST_F(HistoryTest, AClosedWindowTakesItsOperationsAndTheEarlierOnes)
{
    scan::TMDIChild *a = openLines(QStringLiteral("a.bmp"));
    scan::TMDIChild *b = openLines(QStringLiteral("b.bmp"));
    testing_support::clickOnto(a, kLineColumns[0] - 2, 3);
    testing_support::clickOnto(b, kLineColumns[1] - 2, 3);
    testing_support::typeInto(b, 'w');
    a->close();
    settle();
    ASSERT_EQ(form->scanWindows().size(), 1);
    form->EditUndoItem->trigger();
    form->EditUndoItem->trigger(); // b's two operations
    EXPECT_FALSE(form->EditUndoItem->isEnabled());
    EXPECT_TRUE(form->EditRedoItem->isEnabled());
}

} // namespace
