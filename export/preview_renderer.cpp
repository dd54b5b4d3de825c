/*
 * Draws a preview mesh with OpenGL, lit from the eye and coloured by the side seen. initialize
 * builds the shader program and the buffers, and leaves a text in error_ when it fails; upload
 * copies a mesh into the buffers, and draw shows that copy through a camera. All three need a
 * current OpenGL context, and initialize must have succeeded before the others. indexCount_ links
 * upload to draw: at zero, draw only clears the view.
 */
#include "export/preview_renderer.h"

#include <QOpenGLContext>

#include <climits>

namespace exporting {

namespace {

// Written for GLSL 1.10 and GLSL ES 1.00 alike, the oldest a driver offers.
const char *const kVertexShader = R"(
attribute highp vec3 position;
attribute mediump vec3 normal;
uniform highp mat4 modelView;
uniform highp mat4 projection;
uniform mediump mat3 normalMatrix;
varying mediump vec3 eyeNormal;
varying highp vec3 eyePosition;
void main()
{
    highp vec4 p = modelView * vec4(position, 1.0);
    eyePosition = p.xyz;
    eyeNormal = normalMatrix * normal;
    gl_Position = projection * p;
}
)";

// The light sits at the eye: a face is as bright as it faces the viewer,
// whichever of its sides is seen.
const char *const kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying mediump vec3 eyeNormal;
varying highp vec3 eyePosition;
uniform mediump vec3 frontColour;
uniform mediump vec3 backColour;
void main()
{
    vec3 n = normalize(eyeNormal);
    vec3 toEye = normalize(-eyePosition);
    float lit = 0.18 + 0.82 * abs(dot(n, toEye));
    vec3 colour = gl_FrontFacing ? frontColour : backColour;
    gl_FragColor = vec4(colour * lit, 1.0);
}
)";

constexpr float kBackground[3] = {0.16f, 0.18f, 0.22f};
// The shader scales these by 0.18 to 1, so a front face seen edge-on still has a red of 0.85 *
// 0.18 = 0.153.
constexpr float kFrontColour[3] = {0.85f, 0.87f, 0.90f};
constexpr float kBackColour[3] = {0.90f, 0.70f, 0.45f};

} // namespace

PreviewRenderer::PreviewRenderer() = default;

PreviewRenderer::~PreviewRenderer() = default;

bool PreviewRenderer::initialize()
{
    initializeOpenGLFunctions();
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // The indices are 32 bits wide, which OpenGL ES guarantees only from version 3; before that it
    // takes the extension.
    if (context && context->isOpenGLES() && context->format().majorVersion() < 3
        && !context->hasExtension("GL_OES_element_index_uint")) {
        error_ = QStringLiteral("OpenGL ES sans index 32 bits");
        return false;
    }
    if (!program_.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader)
        || !program_.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) || !program_.link()) {
        error_ = program_.log();
        return false;
    }
    if (!vertices_.create() || !indices_.create()) {
        error_ = QStringLiteral("tampons OpenGL indisponibles");
        return false;
    }
    return true;
}

void PreviewRenderer::upload(const PreviewMesh &mesh)
{
    // Sizes are reckoned in size_t and tested before the casts, because the buffer calls take int.
    const std::size_t positionBytes = mesh.positions.size() * sizeof(float);
    const std::size_t normalBytes = mesh.normals.size() * sizeof(float);
    const std::size_t indexBytes = mesh.triangles.size() * sizeof(std::uint32_t);
    // A full table stays far below these sizes; a larger mesh is not drawn.
    if (positionBytes + normalBytes > std::size_t(INT_MAX) || indexBytes > std::size_t(INT_MAX)) {
        indexCount_ = 0;
        return;
    }
    vertices_.bind();
    // One buffer holds all positions, then all normals: 4 vertices take 48 bytes of each, so the
    // normals start at byte 48.
    vertices_.allocate(int(positionBytes + normalBytes));
    vertices_.write(0, mesh.positions.data(), int(positionBytes));
    vertices_.write(int(positionBytes), mesh.normals.data(), int(normalBytes));
    vertices_.release();
    normalsOffset_ = int(positionBytes);
    indices_.bind();
    indices_.allocate(mesh.triangles.data(), int(indexBytes));
    indices_.release();
    indexCount_ = int(mesh.triangles.size());
}

void PreviewRenderer::draw(const OrbitCamera &camera)
{
    glClearColor(kBackground[0], kBackground[1], kBackground[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Tested after the clear, so that without a mesh the background still replaces the last
    // picture.
    if (indexCount_ == 0)
        return;
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE); // both sides of every face
    const QMatrix4x4 modelView = camera.view();
    program_.bind();
    program_.setUniformValue("modelView", modelView);
    program_.setUniformValue("projection", camera.projection());
    // The view only turns and moves, so this matrix is its rotation and the normals keep their
    // length.
    program_.setUniformValue("normalMatrix", modelView.normalMatrix());
    program_.setUniformValue("frontColour", kFrontColour[0], kFrontColour[1], kFrontColour[2]);
    program_.setUniformValue("backColour", kBackColour[0], kBackColour[1], kBackColour[2]);
    // Bound before setAttributeBuffer, which ties each attribute to the buffer bound at that
    // moment.
    vertices_.bind();
    const int position = program_.attributeLocation("position");
    const int normal = program_.attributeLocation("normal");
    program_.enableAttributeArray(position);
    program_.enableAttributeArray(normal);
    program_.setAttributeBuffer(position, GL_FLOAT, 0, 3);
    program_.setAttributeBuffer(normal, GL_FLOAT, normalsOffset_, 3);
    indices_.bind();
    // With indices_ bound, the null pointer means offset 0 in that buffer; unbound, it would be
    // taken as an address in memory.
    glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, nullptr);
    indices_.release();
    program_.disableAttributeArray(position);
    program_.disableAttributeArray(normal);
    vertices_.release();
    program_.release();
    // Depth testing does not stay on for whatever is drawn next in this context.
    glDisable(GL_DEPTH_TEST);
}

} // namespace exporting
