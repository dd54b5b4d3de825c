/*
 * Edits a 32-bit integer whose only store is the text of the line edit. value() parses that text
 * on each call, setValue() clamps and writes it back, and stepping goes through both. Typing is
 * not blocked: unreadable text counts as the minimum, and is rewritten when focus moves within the
 * form.
 */
#include "platform/spinedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <limits>

namespace platform {

// Accepts leading spaces, one sign, then decimal digits, or "$" and hex digits: "-$1F" gives -31.
// Anything left over, even a trailing space, gives nullopt, as does text without digits.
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
        const int d = QChar(text[i]).isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
                    : (base == 16 && text[i] >= u'a' && text[i] <= u'f') ? text[i].unicode() - 'a' + 10
                    : (base == 16 && text[i] >= u'A' && text[i] <= u'F') ? text[i].unicode() - 'A' + 10
                                                                           : -1;
        if (d < 0 || d >= base)
            return std::nullopt;
        magnitude = magnitude * base + d;
        // Stops long digit strings before the 64-bit product can overflow. The exact 32-bit range
        // is checked once the sign is applied, so -2147483648 passes.
        if (magnitude > std::int64_t(std::numeric_limits<std::uint32_t>::max()) + 1)
            return std::nullopt;
    }
    const std::int64_t v = negative ? -magnitude : magnitude;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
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
    // Equal limits mean no limits: with both at 0, 5 stays 5.
    if (minimum == maximum) {
        lo = std::numeric_limits<std::int32_t>::min();
        hi = std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
}

SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    lineEdit()->setText(QStringLiteral("0"));
}

void SpinEdit::setMinimum(std::int32_t m) { minimum_ = m; }
void SpinEdit::setMaximum(std::int32_t m) { maximum_ = m; }

// Not clamped: with a maximum of 10, a typed "50" reads as 50 until setValue() writes it back as
// 10.
std::int32_t SpinEdit::value() const
{
    return spinTextValue(lineEdit()->text(), minimum_);
}

void SpinEdit::setValue(std::int64_t v)
{
    lineEdit()->setText(QString::number(clampSpinValue(v, minimum_, maximum_)));
}

void SpinEdit::stepBy(int steps)
{
    // Added in 64 bits, so a step past 2147483647 reaches the clamp instead of overflowing.
    setValue(std::int64_t(value()) + steps);
}

QValidator::State SpinEdit::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}

void SpinEdit::fixup(QString &) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

namespace {
// The form a widget belongs to: its scan window (MDI child) or its top-level window.
QWidget *formOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QMdiSubWindow *>(p) || p->isWindow())
            return p;
    }
    return nullptr;
}
} // namespace

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    QWidget *next = QApplication::focusWidget();
    // Focus going to the box's own child, to another form or to another window leaves the text as
    // typed.
    const bool sameForm = next && next != this && !isAncestorOf(next) && formOf(next) == formOf(this)
                          && event->reason() != Qt::ActiveWindowFocusReason;
    if (sameForm)
        setValue(value());
    QAbstractSpinBox::focusOutEvent(event);
}

} // namespace platform
