// The main window's "Annuler" and "Rétablir": one history for the program,
// in the order the operations were made whatever window they were made in
// (the buffer and the toolbar are shared); undoing or redoing one activates
// its window.

#include "scan/history.h"
#include "shell/Main.h"

#include "platform/widgets/errorbox.h"
#include "platform/widgets/hints.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>

namespace shell {

namespace {

// An operation applied to a scan window, the toolbar and the shared buffer.
class WindowTarget : public scan::OperationTarget {
public:
    WindowTarget(scan::TMDIChild &window, const scan::ToolbarControls &toolbar, scan::TraceBuffer &tampon,
                 int &bufferWindow)
        : w_(window), toolbar_(toolbar), tampon_(tampon), bufferWindow_(bufferWindow)
    { }
    void setLigne(int ligne, const scan::SharedLine &entries) override
    {
        if (ligne >= 1 && ligne <= scan::kLignesMax)
            w_.lignes.setLine(ligne, entries);
    }
    void setPoint(int ligne, int rangee, const scan::TableSlot &slot) override
    {
        if (!scan::LineTable::contains(ligne, rangee))
            return;
        if (slot.colonne != 0)
            w_.lignes.pose(ligne, rangee, slot.colonne, slot.centre);
        else if (scan::point_ligne *p = w_.lignes.find(ligne, rangee))
            *p = {}; // no point there, as before the operation
    }
    void setTampon(int rangee, const scan::BufferSlot &slot) override
    {
        if (rangee < 1 || rangee > scan::kRangeesMax)
            return;
        tampon_.couvre(rangee);
        tampon_.pts_ligne[std::size_t(rangee)] = slot.colonne;
        tampon_.canaux[std::size_t(rangee)] = slot.canal;
    }
    void setMarque(int x, int y, std::uint32_t colour) override
    {
        w_.Image1->canvas().setPixel(x, y, colour);
    }
    void setScalars(const scan::TraceScalars &s) override
    {
        tampon_.fin = s.fin;
        w_.ligne_courante = s.ligne_courante;
        toolbar_.SpinLigne->setValue(s.spinLigne);
        // The cut mode is left as the user set it, like the toolbar's other
        // choices: undoing a cut does not put the program back into cut mode.
        bufferWindow_ = s.fenetre_tampon;
    }

private:
    scan::TMDIChild &w_;
    scan::ToolbarControls toolbar_;
    scan::TraceBuffer &tampon_;
    int &bufferWindow_;
};

} // namespace

void TMainForm::createHistoryItems()
{
    EditUndoItem = new QAction(QStringLiteral("Annuler"), this);
    EditUndoItem->setObjectName(QStringLiteral("EditUndoItem"));
    EditUndoItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EditRedoItem = new QAction(QStringLiteral("Rétablir"), this);
    EditRedoItem->setObjectName(QStringLiteral("EditRedoItem"));
    EditRedoItem->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    platform::Hints::setHint(EditUndoItem, QStringLiteral("Défaire la dernière opération sur les traces"));
    platform::Hints::setHint(EditRedoItem, QStringLiteral("Refaire l'opération défaite"));
    QAction *before = File1->actions().value(File1->actions().indexOf(FileRecentMenu->menuAction()) + 1);
    File1->insertAction(before, EditUndoItem);
    File1->insertAction(before, EditRedoItem);
    connect(EditUndoItem, &QAction::triggered, this,
            [this] { platform::runHandler([this] { EditUndoItemClick(); }); });
    connect(EditRedoItem, &QAction::triggered, this,
            [this] { platform::runHandler([this] { EditRedoItemClick(); }); });
}

void TMainForm::operationMade(std::shared_ptr<const scan::Operation> op)
{
    if (const scan::TMDIChild *child = windowNumbered(op->window))
        recovery_->record(op, scan::Direction::Redo, recoverySettings(child));
    tracedWindows_.insert(op->window);
    history_.push(std::move(op));
    UpdateMenuItems();
}

scan::TMDIChild *TMainForm::windowNumbered(int fenetre) const
{
    for (const QPointer<scan::TMDIChild> &child : enfants_)
        if (child && child->fenetre == fenetre)
            return child.data();
    return nullptr;
}

void TMainForm::applyHistory(std::shared_ptr<const scan::Operation> op, scan::Direction direction)
{
    scan::TMDIChild *child = windowNumbered(op->window);
    if (!child)
        return; // the history forgets a window when it closes
    WindowTarget target(*child, toolbar_, traceBuffer_, bufferWindow_);
    scan::applyOperation(*op, direction, target);
    recovery_->record(op, direction, recoverySettings(child));
    child->Image1->invalidate();
    mdiArea_->setActiveSubWindow(child);
    UpdateMenuItems();
}

void TMainForm::EditUndoItemClick()
{
    if (history_.nextUndo())
        applyHistory(history_.takeUndo(), scan::Direction::Undo);
}

void TMainForm::EditRedoItemClick()
{
    if (history_.nextRedo())
        applyHistory(history_.takeRedo(), scan::Direction::Redo);
}

} // namespace shell
