// The main window as the user meets it: toolbar, menus, hints, the enabling
// of commands and the window commands.
#include "shell_fixture.h"

#include "platform/widgets/hints.h"
#include "platform/widgets/opendialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTimer>

#include <algorithm>

using namespace shell_test;

namespace {

// The caption without its mnemonic marker.
QString plain(QString caption)
{
    // The caption was passed by value, so the caller's text keeps its marker: "Exporter &sous..."
    // comes back as "Exporter sous...".
    return caption.remove(QLatin1Char('&'));
}

// Adds to ShellTest the steps these tests share: opening a known set of windows, changing the
// active one, hovering a control and reading the enabled states. Helpers that contain an ASSERT
// must return void, and a failed ASSERT leaves only the helper, not the test that called it.
class MainWindowTest : public ShellTest {
protected:
    // Three scan windows on 64 x 48 bitmaps, oldest first.
    QList<scan::TMDIChild *> openThree()
    {
        QList<scan::TMDIChild *> windows;
        for (const char *name : {"a.bmp", "b.bmp", "c.bmp"})
            windows << open(write(QString::fromLatin1(name), bmp24(64, 48)));
        return windows;
    }

    // Makes a window the active one and runs the pending events, so that work queued by the change
    // is done before the test goes on.
    void activate(QMdiSubWindow *window)
    {
        form->mdiArea()->setActiveSubWindow(window);
        QCoreApplication::processEvents();
    }

    // Hovers a control with the mouse, as the user does, after the status
    // line was given some other text.
    void hover(QWidget *w)
    {
        // The pointer first goes to the status bar so that the later move really enters the
        // control. If it already rested there, no enter event would come and the hint would not
        // change.
        QTest::mouseMove(form, form->StatusBar->mapTo(form, QPoint(5, 5)));
        // Planting a known text shows that hovering replaced it. Otherwise an empty status line
        // could simply have been empty from the start.
        platform::Hints::instance().setApplicationHint(QStringLiteral("autre chose"));
        ASSERT_EQ(form->StatusBar->currentMessage(), QStringLiteral("autre chose"));
        QTest::mouseMove(w, QPoint(w->width() / 2, w->height() / 2));
        QCoreApplication::processEvents();
    }

    // The enabled state of the seven commands that need a scan window.
    std::vector<bool> sevenEnabled() const
    {
        // The states come back as one vector so that a single comparison with kAllOff or kAllOn
        // covers the seven commands. "Exporter" appears twice, as a menu item and as SaveBtn.
        return {form->FileCloseItem->isEnabled(),     form->FileSaveAsItem->isEnabled(),
                form->SaveBtn->isEnabled(),           form->WindowCascadeItem->isEnabled(),
                form->WindowTileItem->isEnabled(),    form->WindowArrangeItem->isEnabled(),
                form->WindowMinimizeItem->isEnabled()};
    }

    // The counterpart of sevenEnabled(): these five must stay available both with and without scan
    // windows, so the enabling test calls it in each situation.
    void expectAlwaysEnabled() const
    {
        EXPECT_TRUE(form->FileOpenItem->isEnabled());
        EXPECT_TRUE(form->FileExitItem->isEnabled());
        EXPECT_TRUE(form->HelpAboutItem->isEnabled());
        EXPECT_TRUE(form->OpenBtn->isEnabled());
        EXPECT_TRUE(form->ExitBtn->isEnabled());
    }
};

// Goes to the file's folder and types its name into the dialog's name
// field, then presses Enter.
void typeName(QFileDialog *dialog, const QString &path)
{
    // This is the object name Qt's own file dialog gives its name field, so the helper works with
    // that dialog and not with a native one.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // The folder is set before typing because only the bare file name goes into the field, and the
    // dialog resolves it against its current folder.
    dialog->setDirectory(QFileInfo(path).absolutePath());
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QFileInfo(path).fileName());
    QTest::keyClick(edit, Qt::Key_Return);
    if (dialog->isVisible()) // Enter closed the completion list only
        QTest::keyClick(edit, Qt::Key_Return);
}

// The length must match the number of states returned by sevenEnabled(). Vectors of different
// lengths compare unequal, so adding a command there means changing both constants.
const std::vector<bool> kAllOff(7, false);
const std::vector<bool> kAllOn(7, true);

// ------------------------------------------------------------------ layout

TEST_F(MainWindowTest, ToolbarControlsSitWhereTheFormPutsThemWithTheirTooltips)
{
    struct Control {
        const char *name;
        QRect geometry;
        const char *tooltip;
    };
    // Each rectangle is x, y, width, height inside SpeedPanel. OpenBtn covers columns 7 to 31 and
    // SaveBtn starts at 31, so the two buttons share one column.
    const Control controls[] = {
        {"OpenBtn", {7, 2, 25, 25}, "Ouvrir"},
        {"SaveBtn", {31, 2, 25, 25}, "Exporter"},
        {"SpinDistance", {118, 4, 41, 22}, "Distance d'interpolation"},
        {"SpinLimite", {199, 4, 41, 22}, "Niveau limite de détection"},
        {"SpinLigne", {279, 5, 41, 22}, "Ligne active"},
        {"Spinzone", {394, 3, 41, 22}, "Taille de la zone de detection de ligne"},
        {"boutoncut", {440, 8, 57, 17}, "Couper la ligne"},
        {"ExitBtn", {504, 2, 25, 25}, "Quitter"},
    };
    auto *panel = child<QWidget>("SpeedPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), 33);
    EXPECT_EQ(panel->width(), form->centralWidget()->width());
    EXPECT_EQ(panel->mapTo(form->centralWidget(), QPoint(0, 0)), QPoint(0, 0));
    for (const Control &c : controls) {
        SCOPED_TRACE(c.name);
        auto *w = child<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), panel);
        EXPECT_EQ(w->geometry(), c.geometry);
        // The expected texts are UTF-8 because of accents such as the one in "détection"; reading
        // them as Latin-1 would give a different string.
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.tooltip));
    }

    struct Label {
        const char *name;
        QPoint pos;
        const char *caption;
        const char *next; // the control to its right
    };
    const Label labels[] = {{"Label1", {72, 8}, "Distance:", "SpinDistance"},
                            {"Label2", {168, 8}, "Limite:", "SpinLimite"},
                            {"Label3", {248, 8}, "Ligne:", "SpinLigne"},
                            {"Label4", {328, 8}, "Taille de zone:", "Spinzone"}};
    for (const Label &l : labels) {
        SCOPED_TRACE(l.name);
        auto *label = child<QLabel>(l.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->pos(), l.pos);
        EXPECT_EQ(label->text(), QString::fromUtf8(l.caption));
        EXPECT_TRUE(label->toolTip().isEmpty());
        // The whole caption shows, and ends before the field to its right.
        EXPECT_GE(label->width(), label->sizeHint().width());
        // right() is the last column inside the label, hence the strict comparison. Label1 starts
        // at 72 and SpinDistance at 118, so the label may be at most 46 wide: 72 + 46 - 1 = 117.
        EXPECT_LT(label->geometry().right(), child<QWidget>(l.next)->x());
    }

    auto *cut = child<QRadioButton>("boutoncut");
    EXPECT_EQ(cut->text(), QStringLiteral("Couper"));
    EXPECT_FALSE(cut->isChecked());
    // The caption and its indicator must fit in the fixed width of 57, or the text would be cut
    // off.
    EXPECT_LE(cut->sizeHint().width(), cut->width());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tramivo"));
    EXPECT_EQ(form->font().pointSize(), 8);
    EXPECT_EQ(form->StatusBar->height(), 19);
    EXPECT_EQ(form->StatusBar->geometry().bottom(), form->rect().bottom());
    EXPECT_FALSE(form->windowIcon().isNull());
}

TEST_F(MainWindowTest, ParameterFieldsStartFromTheirDesignValuesAndBounds)
{
    struct Field {
        const char *name;
        int minimum, maximum, value;
    };
    // Equal bounds mean no bounds: SpinDistance keeps its value 5 although both limits are 0, and
    // Spinzone keeps 3 in the same way. Of the four fields, SpinLimite alone has a real range.
    const Field fields[] = {
        {"SpinDistance", 0, 0, 5}, {"SpinLimite", 1, 120, 10}, {"SpinLigne", 1, 1, 1}, {"Spinzone", 0, 0, 3}};
    for (const Field &f : fields) {
        SCOPED_TRACE(f.name);
        auto *spin = child<platform::SpinEdit>(f.name);
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), f.minimum);
        EXPECT_EQ(spin->maximum(), f.maximum);
        EXPECT_EQ(spin->value(), f.value);
    }
    // toolbar() must hand out the very widgets that sit on the panel, so pointers are compared
    // rather than values.
    const scan::ToolbarControls toolbar = form->toolbar();
    EXPECT_EQ(toolbar.SpinDistance, child<platform::SpinEdit>("SpinDistance"));
    EXPECT_EQ(toolbar.SpinLimite, child<platform::SpinEdit>("SpinLimite"));
    EXPECT_EQ(toolbar.SpinLigne, child<platform::SpinEdit>("SpinLigne"));
    EXPECT_EQ(toolbar.Spinzone, child<platform::SpinEdit>("Spinzone"));
    EXPECT_EQ(toolbar.boutoncut, child<QRadioButton>("boutoncut"));

    // Stepping follows each field's bounds: SpinLimite stops at 120, the
    // unbounded SpinLigne goes past 500.
    toolbar.SpinLimite->setValue(120);
    toolbar.SpinLimite->stepBy(1);
    EXPECT_EQ(toolbar.SpinLimite->value(), 120);
    toolbar.SpinLigne->setValue(500);
    toolbar.SpinLigne->stepBy(1);
    EXPECT_EQ(toolbar.SpinLigne->value(), 501);
}

TEST_F(MainWindowTest, TabGoesThroughTheFieldsThenTheCutButton)
{
    // Qt reports a focus widget only for the active window, so the test has to wait for activation
    // before it sets or reads the focus.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    const char *order[] = {"SpinDistance", "SpinLimite", "SpinLigne", "Spinzone", "boutoncut"};
    child<QWidget>(order[0])->setFocus(Qt::TabFocusReason);
    for (const char *name : order) {
        SCOPED_TRACE(name);
        QWidget *expected = child<QWidget>(name);
        QWidget *focus = QApplication::focusWidget();
        // The focus may sit on a widget inside the field rather than on the field itself, so a
        // descendant of the expected control counts too.
        EXPECT_TRUE(focus == expected || (focus && expected->isAncestorOf(focus)));
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

TEST_F(MainWindowTest, CutButtonStaysCheckedWhenClickedAgainAndOnlyTheProgramClearsIt)
{
    auto *cut = form->toolbar().boutoncut;
    // Both clicks land on the same spot near the left edge. A plain toggle would be cleared by the
    // second one, whereas this button has to stay checked until setChecked(false) is called.
    QTest::mouseClick(cut, Qt::LeftButton, {}, QPoint(8, cut->height() / 2));
    EXPECT_TRUE(cut->isChecked());
    QTest::mouseClick(cut, Qt::LeftButton, {}, QPoint(8, cut->height() / 2));
    EXPECT_TRUE(cut->isChecked());
    cut->setChecked(false);
    EXPECT_FALSE(cut->isChecked());
}

TEST_F(MainWindowTest, SpeedButtonsShowTheirGlyphGreyedWhileDisabled)
{
    auto *save = form->SaveBtn;
    // No scan window is open yet, which is why SaveBtn is disabled at this point.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->iconSize(), QSize(20, 20));
    for (QToolButton *button : {form->OpenBtn, form->SaveBtn, form->ExitBtn}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Both pictures are asked from the icon by mode, so OpenBtn and ExitBtn are checked for a
        // greyed glyph although they are enabled.
        const QImage normal = button->icon().pixmap(20, 20, QIcon::Normal).toImage();
        const QImage greyed = button->icon().pixmap(20, 20, QIcon::Disabled).toImage();
        ASSERT_EQ(normal.size(), QSize(20, 20));
        EXPECT_NE(normal, greyed);
        EXPECT_EQ(qAlpha(normal.pixel(0, 19)), 0); // the olive background is transparent
    }
}

// ------------------------------------------------------------------ menus

TEST_F(MainWindowTest, MenusHoldTheirItemsWithCaptionsMnemonicsAndShortcuts)
{
    // A null action stands for a separator in the tables below, and items without a shortcut leave
    // the last member at its default.
    struct Item {
        QAction *action;
        const char *caption;
        const char *shortcut = "";
    };
    const QList<QMenu *> menus = {form->File1, form->Window1, form->Help1};
    ASSERT_EQ(form->MainMenu1->actions().size(), 3);
    const char *titles[] = {"Fichier", "Fenêtre", "Infos"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form->MainMenu1->actions()[i], menus[i]->menuAction());
        EXPECT_EQ(plain(menus[i]->title()), QString::fromUtf8(titles[i]));
    }
    // The rows follow the order on screen, because they are compared with the menu's actions index
    // by index. Adding or moving a menu item means changing this table at the same position.
    const std::vector<std::vector<Item>> items = {
        {{form->FileOpenItem, "Ouvrir", "Ctrl+O"},
         {form->FileCloseItem, "Fermer", "Ctrl+W"},
         {form->FileSaveAsItem, "Exporter sous...", "Ctrl+E"},
         {form->FileSaveScanItem, "Enregistrer le scan...", "Ctrl+S"},
         {form->FileRecentMenu->menuAction(), "Fichiers récents"},
         {form->EditUndoItem, "Annuler", "Ctrl+Z"},
         {form->EditRedoItem, "Rétablir", "Ctrl+Shift+Z"},
         {nullptr, "-"},
         {form->FileExitItem, "Quitter", "Ctrl+Q"}},
        {{form->WindowCascadeItem, "Cascade"},
         {form->WindowTileItem, "Mosaïque"},
         {form->WindowArrangeItem, "Réorganiser les icônes"},
         {form->WindowMinimizeItem, "Tout réduire"}},
        {{form->HelpAboutItem, "A propos"}},
    };
    for (int m = 0; m < 3; ++m) {
        const QList<QAction *> actions = menus[m]->actions();
        // The size check has to stop the test on a mismatch, since the loop below indexes actions
        // with positions taken from the table.
        ASSERT_EQ(actions.size(), qsizetype(items[m].size()));
        for (std::size_t i = 0; i < items[m].size(); ++i) {
            SCOPED_TRACE(items[m][i].caption);
            if (!items[m][i].action) {
                EXPECT_TRUE(actions[i]->isSeparator());
                continue;
            }
            EXPECT_EQ(actions[i], items[m][i].action);
            EXPECT_EQ(plain(actions[i]->text()), QString::fromUtf8(items[m][i].caption));
            // toString() uses the portable text form by default, so "Ctrl+O" compares the same
            // whatever the platform or language.
            EXPECT_EQ(actions[i]->shortcut().toString(), QString::fromLatin1(items[m][i].shortcut));
        }
    }
    // plain() strips the marker in the comparisons above, so this line is what pins the mnemonic
    // to the s of "sous".
    EXPECT_EQ(form->FileSaveAsItem->text(), QStringLiteral("Exporter &sous..."));

    // One mnemonic per caption, never the same letter twice in one menu.
    auto checkMnemonics = [](const QList<QAction *> &actions) {
        QSet<QChar> letters;
        for (QAction *a : actions) {
            if (a->isSeparator())
                continue;
            const QString text = a->text();
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(text.count(QLatin1Char('&')), 1);
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            ASSERT_GE(amp, 0);
            // Guards the access to the character after the marker, which would not exist if the
            // caption ended with it.
            ASSERT_LT(amp + 1, text.size());
            EXPECT_TRUE(text[amp + 1].isLetterOrNumber());
            // Letters are compared in upper case, so s and S clash. In "Exporter &sous..." the
            // marker is at index 9, and the letter at index 10 is stored as S. The lookup must
            // precede the insertion, or each letter would clash with itself.
            EXPECT_FALSE(letters.contains(text[amp + 1].toUpper()));
            letters.insert(text[amp + 1].toUpper());
        }
    };
    // The menu bar is checked as a set of its own: a title may share a letter with an item inside
    // a menu, but not with another title.
    checkMnemonics(form->MainMenu1->actions());
    for (QMenu *menu : menus)
        checkMnemonics(menu->actions());
}

TEST_F(MainWindowTest, HighlightedMenuItemShowsItsHintInTheStatusLine)
{
    struct Item {
        QMenu *menu;
        QAction *action;
        const char *hint;
    };
    // "A propos" has an empty hint, so highlighting it has to clear the planted text rather than
    // leave it standing.
    const Item items[] = {
        {form->File1, form->FileOpenItem, "Ouvrir un fichier existant"},
        {form->File1, form->FileCloseItem, "Fermer fichier en cours"},
        {form->File1, form->FileSaveAsItem, "Enregistrer le fichier en cours sous..."},
        {form->File1, form->FileExitItem, "Quitter l'application"},
        {form->Window1, form->WindowCascadeItem, "Disposer les fenêtre de façon qu'elles se recouvrent"},
        {form->Window1, form->WindowTileItem, "Disposer les fenêtre sans recouvrement"},
        {form->Window1, form->WindowArrangeItem, "Disposer les icônes en bas de la fenêtre principale"},
        {form->Window1, form->WindowMinimizeItem, "Réduire toutes les fenêtres"},
        {form->Help1, form->HelpAboutItem, ""},
    };
    for (const Item &item : items) {
        SCOPED_TRACE(item.hint);
        platform::Hints::instance().setApplicationHint(QStringLiteral("autre chose"));
        // popup() returns at once, unlike exec(), so the test can go on to move the pointer while
        // the menu is open.
        item.menu->popup(form->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(item.menu));
        // The pointer goes over the item, as the user highlights it.
        QTest::mouseMove(item.menu, item.menu->actionGeometry(item.action).center());
        // The macro keeps running the event loop until the text matches or its time is up, so the
        // hint may arrive a little after the mouse move.
        QTRY_COMPARE(form->StatusBar->currentMessage(), QString::fromUtf8(item.hint));
        item.menu->hide();
    }

    // The menu bar's own items, highlighted while their menu opens.
    const std::pair<QMenu *, const char *> tops[] = {
        {form->File1, "Commandes liées aux menus"},
        {form->Window1, "Commandes de fenêtres telles que Mosaïque et Cascade"},
        {form->Help1, "Rubriques d'aide"}};
    for (const auto &[menu, hint] : tops) {
        SCOPED_TRACE(hint);
        platform::Hints::instance().setApplicationHint(QStringLiteral("autre chose"));
        QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {},
                          form->MainMenu1->actionGeometry(menu->menuAction()).center());
        // The menu has to be open before the hint is read, because what is tested is the text left
        // in the status line while it shows.
        QTRY_VERIFY(menu->isVisible());
        QTRY_COMPARE(form->StatusBar->currentMessage(), QString::fromUtf8(hint));
        menu->hide();
    }
}

TEST_F(MainWindowTest, OverTheToolbarTheTooltipShowsAndTheStatusLineIsEmpty)
{
    // The list deliberately mixes cases: SaveBtn is disabled here, Label1 has no tooltip, and
    // SpeedPanel is the bare background. Each has to clear the planted text.
    for (const char *name : {"OpenBtn", "SaveBtn", "SpinDistance", "SpinLimite", "SpinLigne", "Spinzone",
                             "boutoncut", "ExitBtn", "Label1", "SpeedPanel"}) {
        SCOPED_TRACE(name);
        hover(child<QWidget>(name));
        EXPECT_EQ(form->StatusBar->currentMessage(), QString());
    }
    EXPECT_EQ(form->OpenBtn->toolTip(), QStringLiteral("Ouvrir"));
    // Over the client area it is empty as well.
    hover(form->mdiArea()->viewport());
    EXPECT_EQ(form->StatusBar->currentMessage(), QString());
}

// ------------------------------------------------------------------ enabling rule

TEST_F(MainWindowTest, CommandsNeedingAScanWindowFollowTheNumberOfScanWindows)
{
    // Lets pending events run first, so the states are read after start-up has finished its work.
    QCoreApplication::processEvents();
    EXPECT_EQ(sevenEnabled(), kAllOff);
    expectAlwaysEnabled();

    auto *first = open(write("a.bmp", bmp24(16, 8)));
    ASSERT_NE(first, nullptr);
    // One window is enough to enable the seven commands; the second one, opened below, makes it
    // possible to close a window without reaching zero.
    EXPECT_EQ(sevenEnabled(), kAllOn);
    expectAlwaysEnabled();
    auto *second = open(write("b.bmp", bmp24(16, 8)));

    // "Fermer" closes the active window only.
    activate(first);
    form->FileCloseItem->trigger();
    settle();
    // Activating the first window mattered: the second had been opened last, and the list now
    // shows that the command went by activation and not by age.
    EXPECT_EQ(form->scanWindows(), QList<scan::TMDIChild *>{second});
    EXPECT_EQ(sevenEnabled(), kAllOn);

    // Closing the last one, by its close box this time, disables them again.
    second->close();
    settle();
    EXPECT_TRUE(form->scanWindows().isEmpty());
    EXPECT_EQ(sevenEnabled(), kAllOff);
    expectAlwaysEnabled();

    // With nothing open, "Fermer" does nothing.
    form->FileCloseItemClick();
    // The handler was called directly because trigger() on a disabled action does nothing, which
    // would have left the case of no active window untested.
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(MainWindowTest, AFailedOpeningStillCountsAsAScanWindow)
{
    // The path is never written, so loading fails with one message, yet the window stays and keeps
    // the commands enabled.
    open(dir.filePath("absent.bmp"));
    EXPECT_EQ(errors.messages().size(), 1);
    EXPECT_EQ(sevenEnabled(), kAllOn);
}

// ------------------------------------------------------------------ open command

TEST_F(MainWindowTest, OpenButtonShowsThePictureDialogAndOpensTheTypedName)
{
    // The name ends in .jpeg while the first filter lists *.jpg, so the test also shows that a
    // typed name opens without matching the selected filter.
    const QString path = write("typed.jpeg", jpegBytes(40, 30));
    bool dialogSeen = false;
    // The timer has to be set before the click, because the click does not return until the modal
    // dialog closes. The lambda then runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<platform::PictureOpenDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // A failed ASSERT above would only leave the lambda. The flag carries the result out, and
        // the test checks it once the click has returned.
        dialogSeen = true;
        EXPECT_EQ(
            dialog->filterDescriptions(),
            (QStringList{QStringLiteral("Tout (*.bmp;*.ico;*.emf;*.wmf)"), QStringLiteral("Bitmaps (*.bmp)"),
                         QStringLiteral("Icônes (*.ico)"), QStringLiteral("MétaFichiers améliorés (*.emf)"),
                         QStringLiteral("MetaFichiers (*.wmf)"), QStringLiteral("images jpg"),
                         QStringLiteral("Scans Tramivo (*.tramivo)")}));
        // The caption of the first filter names four patterns, but the filter also accepts *.jpg,
        // so patterns and descriptions are checked separately.
        EXPECT_EQ(dialog->filterPatterns(0),
                  (QStringList{QStringLiteral("*.bmp"), QStringLiteral("*.ico"), QStringLiteral("*.emf"),
                               QStringLiteral("*.wmf"), QStringLiteral("*.jpg")}));
        EXPECT_EQ(dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentIndex(), 0);
        typeName(dialog, path);
    });
    QTest::mouseClick(form->OpenBtn, Qt::LeftButton);
    ASSERT_TRUE(dialogSeen);
    ASSERT_EQ(form->scanWindows().size(), 1);
    EXPECT_EQ(form->scanWindows().first()->windowTitle(), path);
    EXPECT_EQ(form->scanWindows().first()->Image1->bitmap().width(), 40);

    // Cancelling opens nothing; a missing file typed in shows the error box
    // and the program goes on.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // Index 5 is "images jpg". Choosing it before cancelling gives the next opening a
        // different filter to forget, otherwise the check for index 0 would prove little.
        dialog->selectNameFilter(dialog->nameFilters().value(5));
        dialog->close();
    });
    form->FileOpenItem->trigger();
    EXPECT_EQ(form->scanWindows().size(), 1);
    const QString missing = dir.filePath("absent.bmp");
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Back on the first filter, whatever was chosen last time.
        EXPECT_EQ(dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentIndex(), 0);
        typeName(dialog, missing);
    });
    form->FileOpenItem->trigger();
    // The whole list is compared, so this also shows that the JPEG and the cancelled dialog raised
    // no message.
    EXPECT_EQ(errors.messages(),
              QStringList{QStringLiteral("Impossible d'ouvrir le fichier %1.").arg(missing)});
    // The count is the JPEG window plus the one for the missing file; the cancelled dialog added
    // none.
    ASSERT_EQ(form->scanWindows().size(), 2);
    EXPECT_EQ(form->scanWindows().last()->windowTitle(), missing);
}

// ------------------------------------------------------------------ window commands

TEST_F(MainWindowTest, CascadeLaysTheWindowsOverEachOtherStepByStep)
{
    const auto windows = openThree();
    form->WindowCascadeItem->trigger();
    QList<QRect> frames;
    // StackingOrder lists the windows from the bottom to the top, so each later frame lies in
    // front of the one before and has to be further right and further down.
    for (auto *w : form->mdiArea()->subWindowList(QMdiArea::StackingOrder)) {
        EXPECT_FALSE(w->isMaximized());
        EXPECT_FALSE(w->isMinimized());
        frames << w->geometry();
    }
    ASSERT_EQ(frames.size(), 3);
    for (int i = 1; i < 3; ++i) {
        EXPECT_GT(frames[i].left(), frames[i - 1].left());
        EXPECT_GT(frames[i].top(), frames[i - 1].top());
        EXPECT_TRUE(frames[i].intersects(frames[i - 1])); // they overlap
    }
}

TEST_F(MainWindowTest, TileStacksTheWindowsTopToBottomEachTheFullWidth)
{
    const auto windows = openThree();
    // The middle window is made active so that the expected top place differs from both the first
    // and the last opened.
    activate(windows[1]);
    form->WindowTileItem->trigger();
    const QRect area = form->mdiArea()->viewport()->rect();
    QList<QRect> frames;
    for (auto *w : windows) {
        EXPECT_FALSE(w->isMaximized());
        frames << w->geometry();
    }
    // Sorting by top edge lets the rows be checked as a gapless stack without assuming which
    // window takes which row, apart from the active one checked at the end.
    std::sort(frames.begin(), frames.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    EXPECT_EQ(frames.first().top(), area.top());
    EXPECT_EQ(frames.last().bottom(), area.bottom());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].left(), area.left());
        EXPECT_EQ(frames[i].width(), area.width());
        // The height rarely divides by three, so a row may differ by one pixel: 200 gives 200 / 3
        // = 66, and rows of 67, 67 and 66 fill it.
        EXPECT_NEAR(frames[i].height(), area.height() / 3, 1);
        if (i > 0) {
            // bottom() is the last row inside the rectangle. A frame with top 0 and height 67 has
            // bottom 66, so the next one has to start at 67.
            EXPECT_EQ(frames[i].top(), frames[i - 1].bottom() + 1); // no overlap, no gap
        }
    }
    // The active window is on top.
    EXPECT_EQ(windows[1]->geometry().top(), area.top());
}

TEST_F(MainWindowTest, MinimiseAllGoesFromTheLeastToTheMostRecentlyFocused)
{
    const auto windows = openThree();
    // Focus order, most recent first: b, c, a.
    activate(windows[0]);
    // The activation order is chosen to differ from the opening order, so minimising in opening
    // order would not pass.
    activate(windows[2]);
    activate(windows[1]);
    QList<QMdiSubWindow *> minimised;
    QObject listening; // ends the recording with the test
    for (auto *w : windows)
        QObject::connect(w, &QMdiSubWindow::windowStateChanged, &listening,
                         [&, w](Qt::WindowStates, Qt::WindowStates now) {
                             // A window may report more than one state change, so only its first
                             // appearance as minimised is recorded and the list keeps one entry
                             // per window.
                             if (now & Qt::WindowMinimized && !minimised.contains(w))
                                 minimised << w;
                         });
    form->WindowMinimizeItem->trigger();
    QCoreApplication::processEvents();
    for (auto *w : windows)
        EXPECT_TRUE(w->isMinimized());
    // The reverse of the focus order: a was focused longest ago and goes first, then c, then b.
    EXPECT_EQ(minimised, (QList<QMdiSubWindow *>{windows[0], windows[2], windows[1]}));
}

TEST_F(MainWindowTest, ArrangeIconsLinesTheMinimisedWindowsUpAlongTheBottom)
{
    const auto windows = openThree();
    form->WindowMinimizeItem->trigger();
    // Scatter them, as the user could by dragging.
    windows[0]->move(100, 10);
    // The scattered positions put b (30) left of a (100) and c (200). The row expected below is a,
    // b, c, so sorting by position would fail.
    windows[1]->move(30, 60);
    windows[2]->move(200, 40);
    form->WindowArrangeItem->trigger();
    const QRect area = form->mdiArea()->viewport()->rect();
    QList<QRect> icons;
    for (auto *w : windows) {
        ASSERT_TRUE(w->isMinimized());
        icons << w->geometry();
    }
    // x is the next free column: each icon must start exactly there and moves it on by its own
    // width, which rules out gaps as well as overlaps.
    int x = area.left();
    for (const QRect &icon : icons) {
        EXPECT_EQ(icon.bottom(), area.bottom());
        EXPECT_EQ(icon.left(), x);
        x = icon.right() + 1;
    }
    // After the loop x is one past the last icon, so it may equal the first column outside the
    // area but not exceed it. The three icons fit in one row.
    EXPECT_LE(x, area.right() + 1);

    // Tiling afterwards keeps the icons' row free.
    form->WindowTileItemClick();
    // There is no open window left to tile, and the command must not restore the minimised ones.
    for (auto *w : windows)
        EXPECT_TRUE(w->isMinimized());
}

TEST_F(MainWindowTest, WindowMenuListsTheScanWindowsAndChoosingOneActivatesIt)
{
    // The ampersand in the name would be taken for a mnemonic marker if it reached the menu
    // unescaped.
    const QString pathA = write("a&b.bmp", bmp24(8, 8));
    auto *a = open(pathA);
    auto *b = open(write("b.bmp", bmp24(8, 8)));
    activate(b);
    // The signal is emitted by hand to have the list refreshed without opening the menu on screen.
    emit form->Window1->aboutToShow();
    QList<QAction *> list;
    // Being checkable tells the window entries from the four fixed commands of this menu.
    for (QAction *action : form->Window1->actions())
        if (!action->isSeparator() && action->isCheckable())
            list << action;
    ASSERT_EQ(list.size(), 2);
    // The first marker makes the number the mnemonic, while the one in the path is doubled to show
    // as a plain character: a&b.bmp appears in the text as a&&b.bmp.
    EXPECT_EQ(list[0]->text(),
              QStringLiteral("&1 ") + QString(pathA).replace(QStringLiteral("&"), QStringLiteral("&&")));
    // The second entry is ticked because b was activated just before; choosing the first entry has
    // to move the activation to a.
    EXPECT_TRUE(list[1]->isChecked());
    list[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->mdiArea()->currentSubWindow(), a);

    // Shown again after a window closed, the list is rebuilt, not added to.
    b->close();
    settle();
    emit form->Window1->aboutToShow();
    // Four fixed commands and two more actions, one of them the entry for the remaining window.
    // Appending to the old list instead of rebuilding it would give a higher count.
    EXPECT_EQ(form->Window1->actions().size(), 4 + 2);
}

} // namespace
