#pragma once
// The parameter field: an integer field with arrow buttons, a minimum and a
// maximum.
//  - Reading parses the text (leading blanks, optional sign, decimal digits,
//    or "$" and hexadecimal digits); any other text, or a value outside the
//    32-bit range, reads as the minimum. Reading never applies the bounds.
//    Hexadecimal digits give the magnitude, as decimal ones do: "$7FFFFFFF"
//    is the largest value, "-$80000000" the smallest, and "$80000000" or
//    "$FFFFFFFF" lie outside the 32-bit range (they read as the minimum, not
//    as negative numbers).
//  - Setting a value (arrows, Up/Down keys, the program) brings it into
//    [minimum, maximum]; so does moving the focus to another control of the
//    same form (main window, scan window, dialog). Typing does not, nor does
//    moving the focus to another form: the field then keeps its text until the
//    focus next lands on another control of its own form. Bringing a value
//    that already lies within the bounds into them changes nothing, so the
//    text stays as typed.
//  - A field whose minimum equals its maximum has no bounds at all; setting
//    then saturates at the 32-bit range.
//  - Qt never corrects or reverts the text: whatever the user types stays.

#include "platform/widgets/form.h"

#include <QAbstractSpinBox>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace platform {

// The integer that the text holds, or nothing when it holds none (or one
// outside the 32-bit range).
std::optional<std::int32_t> parseSpinText(QStringView text);

// What reading a field gives: the parsed text, or the minimum.
std::int32_t spinTextValue(QStringView text, std::int32_t minimum);

// The value that setting gives: v brought into [minimum, maximum] (the 32-bit
// range when minimum == maximum).
std::int32_t clampSpinValue(std::int64_t v, std::int32_t minimum, std::int32_t maximum);

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)

public:
    explicit SpinEdit(QWidget *parent = nullptr);
    ~SpinEdit() override;

    std::int32_t minimum() const { return minimum_; }
    std::int32_t maximum() const { return maximum_; }
    // Changing a bound leaves the text alone.
    void setMinimum(std::int32_t m);
    void setMaximum(std::int32_t m);

    // Reads the text as it stands (no bounds applied).
    std::int32_t value() const;
    // Sets the value, brought into the bounds (saturating at the 32-bit range).
    void setValue(std::int64_t v);
    // The value() + 1 that "next" commands use, without overflow.
    void increment() { setValue(std::int64_t(value()) + 1); }

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    StepEnabled stepEnabled() const override;
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void focusMoved(QWidget *from, QWidget *to);
    void applyBounds();
    void fitTextFont();

    std::int32_t minimum_ = 0;
    std::int32_t maximum_ = 0;
    // The focus left the field for another form; the bounds apply when it
    // next lands on another control of this field's form.
    bool exitPending_ = false;
    std::optional<std::int32_t> parsed_; // the text's integer, kept up to date with the text
};

} // namespace platform
