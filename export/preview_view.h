#pragma once
// The 3D view of the export dialog ("Aperçu 3D"): a window of its own, owned
// by the dialog, that shows the mesh "Enregistrer" would write. Drag to turn
// about the mesh's centre, wheel to zoom, drag with the middle button (or
// with Shift) to pan, Home or "Vue initiale" for the first view.

#include "export/preview_camera.h"
#include "export/preview_mesh.h"

#include <QOpenGLWidget>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace exporting {

class PreviewRenderer;

// Whether this display can give the view an OpenGL context.
bool openGLAvailable();

class PreviewView : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit PreviewView(QWidget *parent = nullptr);
    ~PreviewView() override;

    void setMesh(PreviewMesh mesh);
    const PreviewMesh &mesh() const { return mesh_; }
    OrbitCamera &camera() { return camera_; }
    void resetView();

    // What the view says over an empty mesh.
    static QString emptyText();

signals:
    // OpenGL turned out unable to draw the view (the reason given).
    void failed(const QString &reason);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void releaseRenderer();

    std::unique_ptr<PreviewRenderer> renderer_;
    PreviewMesh mesh_;
    bool uploaded_ = false;
    bool broken_ = false;
    OrbitCamera camera_;
    QPoint lastMouse_;
};

class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    // meshOf builds the mesh to show into the view's own numbers.
    using MeshSource = std::function<PreviewMesh(PreviewNumbers &)>;
    explicit PreviewWindow(MeshSource meshOf, QWidget *owner);
    ~PreviewWindow() override;

    // Builds the mesh again (at once when shown, else when next shown).
    void refresh();

    // The view, or nullptr when OpenGL is not available (a message stands in
    // its place).
    PreviewView *view() const { return view_; }
    QLabel *message() const { return message_; }
    QPushButton *resetButton() const { return resetButton_; }

    // The message shown instead of the view without OpenGL.
    static QString noOpenGLText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void showFailure(const QString &reason);

    MeshSource meshOf_;
    QWidget *owner_ = nullptr;
    std::unique_ptr<PreviewNumbers> numbers_;
    QStackedLayout *stack_ = nullptr;
    PreviewView *view_ = nullptr;
    QLabel *message_ = nullptr;
    QPushButton *resetButton_ = nullptr;
    bool stale_ = true;
    bool rebuildQueued_ = false;
};

} // namespace exporting
