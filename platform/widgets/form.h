#pragma once
// The form a widget belongs to, as far as focus rules and hints go.

class QWidget;

namespace platform {

// Its MDI child window (a scan window) or else its top-level window.
QWidget *formOf(QWidget *widget);

} // namespace platform
