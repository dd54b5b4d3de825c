/*
 * Tests an integer field with arrow buttons whose text may hold anything while the user types. The
 * first tests cover the free functions that parse and clamp; the others send keys, clicks and
 * focus changes to real widgets. Reading the value does not apply the bounds: they come in when
 * the program sets a value, when an arrow or key steps, or when the focus lands on another control
 * of the same form. Equal minimum and maximum mean no bounds beyond the 32-bit range. Focus tests
 * need an active window, so each waits for activation first.
 */
#include "platform/widgets/spinedit.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using platform::SpinEdit;

namespace {

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

TEST(SpinText, ParsesDecimalAndDollarHexAndRejectsEverythingElse)
{
    struct Case {
        const char *text;
        std::optional<std::int32_t> value;
    };
    // The sign comes before the dollar: -$10 is -(1 * 16 + 0) = -16, while $-10 is refused. The
    // range is judged with the sign included, so -$80000000 fits as the lowest value but
    // $80000000, one above the highest, does not wrap to a negative number. Leading spaces and
    // zeros are accepted; a trailing space or a leading tab is not.
    const Case cases[] = {
        {"12", 12},
        {"  12", 12},
        {"+7", 7},
        {"-3", -3},
        {"  -3", -3},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"$1F", 31},
        {"$ff", 255},
        {"$Ff", 255},
        {"-$10", -16},
        {"+$10", 16},
        {"$0", 0},
        {"2147483647", kMax32},
        {"-2147483648", kMin32},
        {"$7FFFFFFF", kMax32},
        {"-$80000000", kMin32},
        {"000000000000000000000042", 42},
        // Not integers, or not 32-bit ones.
        {"", std::nullopt},
        {" ", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1F", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"- 3", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"-$", std::nullopt},
        {"$-10", std::nullopt},
        {"$$1", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
        {"1,5", std::nullopt},
        {"\t12", std::nullopt},
        {"$G", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"-$80000001", std::nullopt},
        {"99999999999999999999999999999", std::nullopt},
        {"99999999999999999999999999999x", std::nullopt},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(platform::parseSpinText(text), c.value) << '"' << c.text << '"';
        // The fallback is returned when the text does not parse. -77 is the value of none of the
        // cases, so it cannot be mistaken for a parsed number.
        EXPECT_EQ(platform::spinTextValue(text, -77), c.value.value_or(-77)) << '"' << c.text << '"';
    }
}

TEST(SpinText, NonAsciiDigitsAreNoDigits)
{
    // Arabic-Indic and full-width digits are digits to Unicode, not to the field.
    EXPECT_EQ(platform::parseSpinText(QString::fromUtf8("\u0661\u0662")), std::nullopt);
    EXPECT_EQ(platform::parseSpinText(QString::fromUtf8("\uFF11")), std::nullopt);
    // A full-width A after the dollar is no hex digit either.
    EXPECT_EQ(platform::parseSpinText(QString::fromUtf8("$\uFF21")), std::nullopt);
}

TEST(SpinClamp, BringsIntoBoundsOrSaturatesWithoutBounds)
{
    struct Case {
        // Wider than the bounds, so that a result just past the 32-bit range reaches the clamp
        // without having overflowed.
        std::int64_t v;
        std::int32_t min, max, expected;
    };
    // The last two rows fix the order of the checks. With minimum 10 and maximum 3, 5 is below the
    // minimum and gives 10 at once; 20 passes that check, is above the maximum and gives 3.
    // Testing the maximum first would turn 5 into 3.
    const Case cases[] = {
        {150, 1, 120, 120},
        {121, 1, 120, 120},
        {120, 1, 120, 120},
        {1, 1, 120, 1},
        {0, 1, 120, 1},
        {-5, 1, 120, 1},
        {std::int64_t(kMax32) + 1, 1, 120, 120},
        // minimum == maximum: no bounds, only the 32-bit range.
        {501, 1, 1, 501},
        {0, 1, 1, 0},
        {-40, 0, 0, -40},
        {std::int64_t(kMax32) + 1, 0, 0, kMax32},
        {std::int64_t(kMin32) - 1, 1, 1, kMin32},
        {std::numeric_limits<std::int64_t>::max(), 0, 0, kMax32},
        // A minimum above the maximum still gives one of the two.
        {5, 10, 3, 10},
        {20, 10, 3, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::clampSpinValue(c.v, c.min, c.max), c.expected)
            << c.v << " in [" << c.min << ", " << c.max << "]";
}

// A field alone in an active window, with a second control of the same form.
class SpinField : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(window.get());
        limite = new SpinEdit;
        // The bounds are set before the value, because setValue clamps to the bounds in force at
        // that moment.
        limite->setMinimum(1);
        limite->setMaximum(120);
        limite->setValue(10);
        ligne = new SpinEdit;
        ligne->setMinimum(1);
        // Equal to the minimum, which makes this the field without bounds. The minimum still
        // counts as the value read from text that is no integer.
        ligne->setMaximum(1);
        ligne->setValue(1);
        layout->addWidget(limite);
        layout->addWidget(ligne);
        window->show();
        window->activateWindow();
        // Qt gives keyboard focus only within the active window, so the hasFocus check below would
        // fail without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        limite->setFocus();
        ASSERT_TRUE(limite->hasFocus());
    }

    void type(SpinEdit *field, const QString &text)
    {
        // Replaces the text by key presses, as a user would, and not through setValue, which would
        // clamp. Backspace removes the selection first so that an empty string also clears the
        // field, since there would then be no key to overwrite it.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // Asks the style where it puts the given arrow and returns the middle, in the field's own
    // coordinates, ready for mouseClick. The option is filled by hand because the spin box's
    // initStyleOption is protected.
    QPoint arrowCentre(SpinEdit *field, QStyle::SubControl which)
    {
        QStyleOptionSpinBox opt;
        opt.initFrom(field);
        opt.subControls = QStyle::SC_All;
        opt.buttonSymbols = field->buttonSymbols();
        opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        opt.frame = field->hasFrame();
        return field->style()->subControlRect(QStyle::CC_SpinBox, &opt, which, field).center();
    }

    // Owns both fields: adding them to its layout made them its children, so the pointers below
    // stay valid as long as it does.
    std::unique_ptr<QWidget> window;
    SpinEdit *limite = nullptr;
    SpinEdit *ligne = nullptr;
};

TEST_F(SpinField, LooksLikeASpinBoxWithArrowButtons)
{
    EXPECT_EQ(limite->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    const QPoint up = arrowCentre(limite, QStyle::SC_SpinBoxUp);
    const QPoint down = arrowCentre(limite, QStyle::SC_SpinBoxDown);
    EXPECT_TRUE(limite->rect().contains(up));
    EXPECT_TRUE(limite->rect().contains(down));
    // Different centres show that the style lays out two separate buttons and not one shared area.
    EXPECT_NE(up, down);
    EXPECT_GT(limite->sizeHint().width(), limite->minimumSizeHint().width());
}

TEST(SpinFieldText, AtTheToolbarsSmallSizeFourCharactersStillShowWhole)
{
    // 41 x 22 is the toolbar's size for a field; values such as 150 or 501
    // must not lose a digit under the edge.
    QWidget window;
    auto *field = new SpinEdit(&window);
    field->setGeometry(0, 0, 41, 22);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QLineEdit *text = field->findChild<QLineEdit *>();
    ASSERT_NE(text, nullptr);
    // Four pixels of the width are left out, so the sample text has to fit with a little to spare.
    const int room = text->contentsRect().width() - 4;
    EXPECT_LE(QFontMetrics(text->font()).horizontalAdvance(QStringLiteral("-000")), room);

    // A roomy field keeps the normal font.
    field->setGeometry(0, 0, 200, 22);
    QApplication::processEvents();
    // Stretch is the font property that narrows the letters; equal values mean that the roomy
    // field is not condensed.
    EXPECT_EQ(text->font().stretch(), field->font().stretch());
}

TEST_F(SpinField, ArrowButtonsStepByOneWithinTheBounds)
{
    const QPoint up = arrowCentre(limite, QStyle::SC_SpinBoxUp);
    const QPoint down = arrowCentre(limite, QStyle::SC_SpinBoxDown);
    // From 10: one click up gives 11, two down give 9.
    QTest::mouseClick(limite, Qt::LeftButton, {}, up);
    EXPECT_EQ(limite->text(), "11");
    QTest::mouseClick(limite, Qt::LeftButton, {}, down);
    QTest::mouseClick(limite, Qt::LeftButton, {}, down);
    EXPECT_EQ(limite->text(), "9");

    // At either bound a further step leaves the value where it is and does not wrap to the other
    // end.
    limite->setValue(120);
    QTest::mouseClick(limite, Qt::LeftButton, {}, up);
    EXPECT_EQ(limite->text(), "120");
    limite->setValue(1);
    QTest::mouseClick(limite, Qt::LeftButton, {}, down);
    EXPECT_EQ(limite->text(), "1");

    // Typed beyond the bounds, an arrow brings the value back into them.
    type(limite, "150");
    // 150 + 1 is 151, which the clamp brings down to 120.
    QTest::mouseClick(limite, Qt::LeftButton, {}, up);
    EXPECT_EQ(limite->text(), "120");
    // Not an integer: steps from the minimum.
    type(limite, "abc");
    QTest::mouseClick(limite, Qt::LeftButton, {}, up);
    // The text reads as 1, the minimum, and the step makes it 2.
    EXPECT_EQ(limite->text(), "2");
}

TEST_F(SpinField, UpAndDownKeysStepByOneAndANoBoundsFieldSaturates)
{
    QTest::keyClick(limite, Qt::Key_Up);
    EXPECT_EQ(limite->value(), 11);
    QTest::keyClick(limite, Qt::Key_Down);
    QTest::keyClick(limite, Qt::Key_Down);
    EXPECT_EQ(limite->value(), 9);
    limite->setValue(120);
    QTest::keyClick(limite, Qt::Key_Up);
    EXPECT_EQ(limite->text(), "120");

    ligne->setFocus();
    // Bounds of 1 and 1 stop neither the step to 501 nor, further down, the steps from 1 through 0
    // to -1.
    ligne->setValue(500);
    QTest::keyClick(ligne, Qt::Key_Up);
    EXPECT_EQ(ligne->text(), "501");
    ligne->setValue(1);
    QTest::keyClick(ligne, Qt::Key_Down);
    QTest::keyClick(ligne, Qt::Key_Down);
    EXPECT_EQ(ligne->text(), "-1");
    // At the ends of the 32-bit range a step has to stay put; plain 32-bit addition would overflow
    // here.
    ligne->setValue(kMax32);
    QTest::keyClick(ligne, Qt::Key_Up);
    EXPECT_EQ(ligne->text(), "2147483647");
    // The same step called from code, to show that it saturates like the key does.
    ligne->increment();
    EXPECT_EQ(ligne->value(), kMax32);
    ligne->setValue(kMin32);
    QTest::keyClick(ligne, Qt::Key_Down);
    EXPECT_EQ(ligne->value(), kMin32);
}

TEST_F(SpinField, SettingByTheProgramClamps)
{
    limite->setValue(500);
    EXPECT_EQ(limite->text(), "120");
    limite->setValue(-3);
    EXPECT_EQ(limite->text(), "1");
    // setValue takes a 64-bit number, so a value beyond the range arrives intact and is then cut
    // to the highest one.
    ligne->setValue(std::int64_t(kMax32) + 10);
    EXPECT_EQ(ligne->text(), "2147483647");
    ligne->setValue(-42);
    EXPECT_EQ(ligne->value(), -42);
    // Changing a bound does not touch the text.
    limite->setValue(100);
    limite->setMaximum(50);
    EXPECT_EQ(limite->text(), "100");
    // The value is read from the text, so it stays at 100 although the maximum is now 50.
    EXPECT_EQ(limite->value(), 100);
}

TEST_F(SpinField, TypedTextIsKeptAsTypedAndReadsWithoutBounds)
{
    struct Case {
        const char *typed;
        std::int32_t reads;
    };
    // What does not parse reads as the minimum, 1, and that includes 99999999999, which is too
    // large. What does parse is returned even outside 1 to 120, as 150 and -7 show.
    const Case cases[] = {
        {"150", 150}, {"abc", 1},         {"", 1},   {"  12", 12}, {"$1F", 31}, {"-7", -7},
        {"12a", 1},   {"99999999999", 1}, {"- ", 1},
    };
    for (const Case &c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        type(limite, typed);
        EXPECT_EQ(limite->text(), typed) << c.typed;
        EXPECT_EQ(limite->value(), c.reads) << c.typed;
        // Enter neither fixes up nor reverts the text.
        QTest::keyClick(limite, Qt::Key_Return);
        EXPECT_EQ(limite->text(), typed) << c.typed;
        EXPECT_EQ(limite->value(), c.reads) << c.typed;
    }
}

TEST_F(SpinField, FocusToAnotherControlOfTheFormAppliesTheBoundsOnly)
{
    type(limite, "150");
    // Tab moves the focus to the other field of the same window, which is the moment the bounds
    // apply.
    QTest::keyClick(limite, Qt::Key_Tab);
    ASSERT_TRUE(ligne->hasFocus());
    EXPECT_EQ(limite->text(), "120");

    // In range, or no number at all (reads as the minimum, which is in range): kept.
    limite->setFocus();
    type(limite, " 12");
    QTest::mouseClick(ligne, Qt::LeftButton);
    ASSERT_TRUE(ligne->hasFocus());
    // The leading space survives because 12 is within bounds: the text is rewritten when the value
    // has to change, not merely tidied.
    EXPECT_EQ(limite->text(), " 12");
    limite->setFocus();
    type(limite, "abc");
    ligne->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(limite->text(), "abc");
    EXPECT_EQ(limite->value(), 1);

    // The field without bounds keeps anything.
    type(ligne, "2147483648");
    limite->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(ligne->text(), "2147483648");
    // One above the highest 32-bit number does not parse, so the value is the minimum while the
    // text stays.
    EXPECT_EQ(ligne->value(), 1);
}

TEST_F(SpinField, FocusToAnotherWindowKeepsTheTextUntilItLandsOnAnotherControlOfTheForm)
{
    type(limite, "150");
    QWidget other;
    other.setWindowTitle("autre");
    auto *otherEdit = new QLineEdit(&other);
    // Set before the window is shown, so that this control holds the focus once the window becomes
    // active.
    otherEdit->setFocus();
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(otherEdit->hasFocus());
    // Makes sure that the focus really left; otherwise the unchanged text would prove nothing.
    ASSERT_FALSE(limite->hasFocus());
    EXPECT_EQ(limite->text(), "150");
    EXPECT_EQ(limite->value(), 150);

    // Back in its window the field gets the focus again: still as typed.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // On activation Qt returns the focus to the widget that had it last in that window, so no
    // other control of the form was entered in between.
    ASSERT_TRUE(limite->hasFocus());
    EXPECT_EQ(limite->text(), "150");

    // Going to another window and coming back onto another control applies the bounds.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(limite->text(), "150");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The window's return gave the focus back to the first field; this click then moves it within
    // the form, and 150 becomes 120.
    QTest::mouseClick(ligne, Qt::LeftButton);
    ASSERT_TRUE(ligne->hasFocus());
    EXPECT_EQ(limite->text(), "120");
}

// The main window's toolbar fields and a scan window (MDI child) are different forms.
TEST(SpinFieldForms, AClickIntoAScanWindowDoesNotApplyTheToolbarFieldsBounds)
{
    QMainWindow main;
    auto *toolbar = main.addToolBar("outils");
    auto *limite = new SpinEdit;
    limite->setMinimum(1);
    limite->setMaximum(120);
    limite->setValue(10);
    auto *zone = new SpinEdit;
    zone->setValue(3);
    toolbar->addWidget(limite);
    toolbar->addWidget(zone);
    QMenu *fichier = main.menuBar()->addMenu("&Fichier");
    fichier->addAction("Ouvrir");
    auto *area = new QMdiArea;
    main.setCentralWidget(area);
    auto *content = new QLineEdit;
    // The sub-window wraps the line edit and forms a form of its own, although it sits inside the
    // same top-level window as the toolbar.
    QMdiSubWindow *scan = area->addSubWindow(content);
    scan->show();
    main.resize(600, 400);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    limite->setFocus(Qt::MouseFocusReason);
    limite->selectAll();
    QTest::keyClicks(limite, "150");
    // Menus do not take the focus from the field.
    QTest::keyClick(limite, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fichier->isVisible(); }));
    QTest::keyClick(fichier, Qt::Key_Escape);
    // The first Escape closes the popup; this one makes the menu bar give up the keyboard, so that
    // the focus can return to the field.
    QTest::keyClick(main.menuBar(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return limite->hasFocus(); }));
    EXPECT_EQ(limite->text(), "150");
    QTest::mouseClick(content, Qt::LeftButton);
    ASSERT_TRUE(content->hasFocus());
    EXPECT_EQ(area->activeSubWindow(), scan);
    // The focus went to a control of another form, so 150 stays although the maximum is 120.
    EXPECT_EQ(limite->text(), "150");
    EXPECT_EQ(limite->value(), 150);

    // Back to the same field: still nothing applied.
    QTest::mouseClick(limite, Qt::LeftButton);
    ASSERT_TRUE(limite->hasFocus());
    EXPECT_EQ(limite->text(), "150");

    // Into the scan window again, then onto another toolbar control: now the bounds apply.
    QTest::mouseClick(content, Qt::LeftButton);
    ASSERT_TRUE(content->hasFocus());
    EXPECT_EQ(limite->text(), "150");
    // The field lost the focus one click earlier, to the scan window. The bounds still apply now,
    // so the field has to remember that it was left and wait until the focus lands on a control of
    // its own form.
    QTest::mouseClick(zone, Qt::LeftButton);
    ASSERT_TRUE(zone->hasFocus());
    EXPECT_EQ(limite->text(), "120");
}

TEST(SpinFieldForms, InADialogTheBoundsApplyWhenAButtonTakesTheFocus)
{
    QDialog dialog;
    auto *layout = new QHBoxLayout(&dialog);
    auto *pas = new SpinEdit;
    pas->setMinimum(1);
    pas->setMaximum(10);
    pas->setValue(2);
    auto *button = new QPushButton("Evaluer");
    layout->addWidget(pas);
    layout->addWidget(button);
    // Starts at 0, which is also what the field reads before the bounds apply, so a final 1 shows
    // both that the click ran and that it saw the corrected value.
    std::int32_t seenByClick = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { seenByClick = pas->value(); });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    pas->setFocus();
    pas->selectAll();
    QTest::keyClicks(pas, "0");
    EXPECT_EQ(pas->value(), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    // The button took the focus before its click ran.
    EXPECT_EQ(seenByClick, 1);
    EXPECT_EQ(pas->text(), "1");
}

TEST(SpinFieldForms, FormOfAWidgetIsItsScanWindowOrItsWindow)
{
    QMainWindow main;
    auto *area = new QMdiArea;
    main.setCentralWidget(area);
    auto *inside = new QLineEdit;
    QMdiSubWindow *scan = area->addSubWindow(inside);
    auto *field = new SpinEdit;
    // Puts the field into the main window but outside the MDI area, so no sub-window is among its
    // parents.
    main.setMenuWidget(field);
    EXPECT_EQ(platform::formOf(inside), scan);
    // A sub-window is its own form; the search starts at the widget itself and not at its parent.
    EXPECT_EQ(platform::formOf(scan), scan);
    EXPECT_EQ(platform::formOf(field), &main);
    // The area contains sub-windows but does not lie in one, so it belongs to the main window. A
    // null widget has no form and gives null.
    EXPECT_EQ(platform::formOf(area), &main);
    EXPECT_EQ(platform::formOf(nullptr), nullptr);
}

} // namespace
