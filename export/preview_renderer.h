#pragma once
// Draws the 3D view's mesh with OpenGL in the context current at each call:
// the widget's, or an offscreen one. The faces are lit by a light at the eye,
// on both sides (the back in a warmer colour).

#include "export/preview_camera.h"
#include "export/preview_mesh.h"

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QString>

namespace exporting {

class PreviewRenderer : protected QOpenGLFunctions {
public:
    PreviewRenderer();
    ~PreviewRenderer();

    // Builds the shaders; false, with the reason in error(), when the
    // context cannot draw the view.
    bool initialize();
    const QString &error() const { return error_; }

    // Hands the mesh to the card (the buffers replace the last mesh's).
    void upload(const PreviewMesh &mesh);
    // Clears and draws the mesh as the camera sees it, over the viewport.
    void draw(const OrbitCamera &camera);

private:
    QOpenGLShaderProgram program_;
    QOpenGLBuffer vertices_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer indices_{QOpenGLBuffer::IndexBuffer};
    int indexCount_ = 0;
    int normalsOffset_ = 0;
    QString error_;
};

} // namespace exporting
