#include "export/preview_view.h"

#include "export/preview_renderer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

namespace exporting {

namespace {

constexpr QSize kWindowSize(640, 480);
constexpr QSize kSmallestView(160, 120);
// Qt's unit of wheel rotation: one notch of a common mouse.
constexpr double kWheelNotch = 120.0;

} // namespace

bool openGLAvailable()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

PreviewView::PreviewView(QWidget *parent) : QOpenGLWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kSmallestView);
}

PreviewView::~PreviewView()
{
    // The context outlives this class's part of the widget: it must not call back.
    if (QOpenGLContext *own = context())
        disconnect(own, nullptr, this, nullptr);
    releaseRenderer();
}

QString PreviewView::emptyText()
{
    return QStringLiteral("Aucune face à afficher");
}

void PreviewView::releaseRenderer()
{
    if (!renderer_)
        return;
    // The buffers and shaders belong to the context: freed while it is current.
    makeCurrent();
    renderer_.reset();
    doneCurrent();
    uploaded_ = false;
}

void PreviewView::setMesh(PreviewMesh mesh)
{
    mesh_ = std::move(mesh);
    uploaded_ = false;
    camera_.frame(mesh_.bounds);
    update();
}

void PreviewView::resetView()
{
    camera_.reset();
    update();
}

void PreviewView::initializeGL()
{
    // A widget moved to another window gets a new context.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &PreviewView::releaseRenderer,
            Qt::UniqueConnection);
    renderer_ = std::make_unique<PreviewRenderer>();
    uploaded_ = false;
    if (!renderer_->initialize()) {
        broken_ = true;
        const QString reason = renderer_->error();
        renderer_.reset();
        // Told once this paint is over: the window replaces the view.
        QMetaObject::invokeMethod(
            this, [this, reason] { emit failed(reason); }, Qt::QueuedConnection);
    }
}

void PreviewView::resizeGL(int, int)
{
    camera_.setViewport(size());
}

void PreviewView::paintGL()
{
    if (broken_ || !renderer_)
        return;
    if (!uploaded_) {
        renderer_->upload(mesh_);
        uploaded_ = true;
    }
    renderer_->draw(camera_);
    if (mesh_.faces == 0) {
        QPainter painter(this);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, emptyText());
    }
}

void PreviewView::mousePressEvent(QMouseEvent *event)
{
    lastMouse_ = event->position().toPoint();
    event->accept();
}

void PreviewView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QPointF moved = at - lastMouse_;
    lastMouse_ = at;
    const Qt::MouseButtons buttons = event->buttons();
    if ((buttons & Qt::MiddleButton)
        || ((buttons & Qt::LeftButton) && (event->modifiers() & Qt::ShiftModifier)))
        camera_.pan(moved);
    else if (buttons & Qt::LeftButton)
        camera_.turn(moved);
    else
        return;
    update();
}

void PreviewView::wheelEvent(QWheelEvent *event)
{
    camera_.zoom(event->angleDelta().y() / kWheelNotch);
    update();
    event->accept();
}

void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    // Wherever the focus is in the window: the view or the button.
    if (event->key() == Qt::Key_Home && view_) {
        view_->resetView();
        return;
    }
    QWidget::keyPressEvent(event);
}

PreviewWindow::PreviewWindow(MeshSource meshOf, QWidget *owner)
    : QWidget(nullptr, Qt::Window), meshOf_(std::move(meshOf))
{
    setWindowTitle(QStringLiteral("Aperçu 3D"));
    auto *layout = new QVBoxLayout(this);
    stack_ = new QStackedLayout;
    layout->addLayout(stack_, 1);
    message_ = new QLabel(this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    stack_->addWidget(message_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    resetButton_ = new QPushButton(QStringLiteral("Vue initiale"), this);
    resetButton_->setAutoDefault(false);
    buttons->addWidget(resetButton_);
    layout->addLayout(buttons);
    if (openGLAvailable()) {
        view_ = new PreviewView(this);
        stack_->addWidget(view_);
        stack_->setCurrentWidget(view_);
        connect(view_, &PreviewView::failed, this, &PreviewWindow::showFailure);
        connect(resetButton_, &QPushButton::clicked, view_, &PreviewView::resetView);
    } else {
        showFailure({});
    }
    resize(kWindowSize);
    // The owner's window: it closes with the owner, whatever closes that,
    // and goes with it. Not a child widget of the owner's: Qt 6.4 crashes
    // showing again such a window that holds an OpenGL widget once the owner
    // was hidden and shown.
    if (owner) {
        owner_ = owner;
        owner->installEventFilter(this);
        connect(owner, &QObject::destroyed, this, [this] { delete this; });
        // The window system takes it for the owner's, so that it takes input
        // beside a modal owner.
        winId();
        if (QWindow *ownerWindow = owner->window()->windowHandle())
            windowHandle()->setTransientParent(ownerWindow);
    }
}

PreviewWindow::~PreviewWindow() = default;

QString PreviewWindow::noOpenGLText()
{
    return QStringLiteral("L'aperçu 3D demande OpenGL, qui n'est pas disponible sur cet affichage.");
}

void PreviewWindow::showFailure(const QString &reason)
{
    message_->setText(reason.isEmpty() ? noOpenGLText()
                                       : noOpenGLText() + QStringLiteral("\n\n") + reason.trimmed());
    stack_->setCurrentWidget(message_);
    resetButton_->setEnabled(false);
    if (view_) {
        view_->hide();
        view_->deleteLater();
        view_ = nullptr;
    }
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == owner_ && event->type() == QEvent::Hide)
        close();
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::refresh()
{
    stale_ = true;
    if (!isVisible() || rebuildQueued_)
        return;
    // Typing a number changes the text once per key: one rebuild for them all.
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildQueued_ = false;
        if (stale_ && isVisible())
            rebuild();
    });
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    if (stale_)
        rebuild();
    QWidget::showEvent(event);
}

void PreviewWindow::rebuild()
{
    stale_ = false;
    if (!numbers_)
        numbers_ = std::make_unique<PreviewNumbers>();
    PreviewMesh mesh = meshOf_(*numbers_);
    setWindowTitle(QStringLiteral("Aperçu 3D - %1 faces").arg(mesh.faces));
    if (view_)
        view_->setMesh(std::move(mesh));
}

} // namespace exporting
