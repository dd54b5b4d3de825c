#include "platform/widgets/spinedit.h"

#include "platform/widgets/fontfit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <limits>

namespace platform {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

int digitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> parseSpinText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    }
    if (i >= n)
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i].unicode());
        if (d < 0 || d >= base)
            return std::nullopt;
        magnitude = magnitude * base + d;
        // Stop growing once past the range; the digits are still checked.
        if (magnitude > kInt32Max + 1)
            magnitude = kInt32Max + 2;
    }
    const std::int64_t v = negative ? -magnitude : magnitude;
    if (v < kInt32Min || v > kInt32Max)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::int32_t spinTextValue(QStringView text, std::int32_t minimum)
{
    return parseSpinText(text).value_or(minimum);
}

std::int32_t clampSpinValue(std::int64_t v, std::int32_t minimum, std::int32_t maximum)
{
    std::int64_t lo = minimum, hi = maximum;
    if (minimum == maximum) {
        lo = kInt32Min;
        hi = kInt32Max;
    }
    // Tested in this order so that a minimum above the maximum still gives one of them.
    return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
}

SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    // The text belongs to the user: no correction, no revert, no fix-up.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The tracer reads its parameters at every probe: parse the text once per change.
    connect(lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString &text) { parsed_ = parseSpinText(text); });
    lineEdit()->setText(QStringLiteral("0"));
    connect(qApp, &QApplication::focusChanged, this, &SpinEdit::focusMoved);
}

SpinEdit::~SpinEdit()
{
    // A widget gives up the focus in QWidget's destructor, after this one has
    // run: the focus notice must not reach a field that is half destroyed.
    disconnect(qApp, &QApplication::focusChanged, this, &SpinEdit::focusMoved);
}

void SpinEdit::setMinimum(std::int32_t m)
{
    minimum_ = m;
}
void SpinEdit::setMaximum(std::int32_t m)
{
    maximum_ = m;
}

std::int32_t SpinEdit::value() const
{
    return parsed_.value_or(minimum_);
}

void SpinEdit::setValue(std::int64_t v)
{
    lineEdit()->setText(QString::number(clampSpinValue(v, minimum_, maximum_)));
}

void SpinEdit::stepBy(int steps)
{
    setValue(std::int64_t(value()) + steps);
    if (hasFocus())
        selectAll();
}

QValidator::State SpinEdit::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}

void SpinEdit::fixup(QString &) const { }

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

QSize SpinEdit::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    const int w = fm.horizontalAdvance(QStringLiteral("-0000000 ")) + 2;
    const int h = lineEdit()->sizeHint().height();
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, QSize(w, h), this);
}

QSize SpinEdit::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    const int w = fm.horizontalAdvance(QStringLiteral("00 ")) + 2;
    const int h = lineEdit()->minimumSizeHint().height();
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, QSize(w, h), this);
}

void SpinEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractSpinBox::resizeEvent(event); // places the text field first
    fitTextFont();
}

// The fields were laid out for a narrower 8-point font than ours: where four
// characters ("-000", a line number such as 501) would not show whole, the
// text is set condensed just enough for them.
void SpinEdit::fitTextFont()
{
    QFont text = font();
    const QMargins margins = lineEdit()->textMargins();
    const int room = lineEdit()->contentsRect().width() - margins.left() - margins.right() - 4;
    const int needed = QFontMetrics(text).horizontalAdvance(QStringLiteral("-000"));
    if (room > 0 && needed > room)
        text.setStretch(std::max(60, stretchFor(room, needed)));
    if (lineEdit()->font() != text)
        lineEdit()->setFont(text);
}

void SpinEdit::applyBounds()
{
    const std::int32_t v = value();
    if (clampSpinValue(v, minimum_, maximum_) != v)
        setValue(v);
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    // The bounds are applied in focusMoved, which also sees the moves that
    // send no focus-out event (menu bar keyboard mode).
    QAbstractSpinBox::focusOutEvent(event);
}

void SpinEdit::focusMoved(QWidget *from, QWidget *to)
{
    if (from != this && !exitPending_)
        return;
    if (to == this) {
        exitPending_ = false;
        return;
    }
    // Menus hold the focus only while they are used; the field's form keeps it as its control.
    const bool toMenu = qobject_cast<QMenuBar *>(to) || qobject_cast<QMenu *>(to);
    if (to && !toMenu && !isAncestorOf(to) && formOf(to) == formOf(this)) {
        exitPending_ = false;
        applyBounds();
        return;
    }
    if (from == this)
        exitPending_ = true;
}

} // namespace platform
