// What the pick and scene tests and benchmarks share: an offscreen
// compatibility context with a framebuffer to draw into, hand-built blocks in
// a MeshStore, and the window position of a scene point computed in double.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <qopengl.h>  // the platform's GL header, with what it needs before it
#if defined(__APPLE__)
#include <OpenGL/glu.h>
#else
#include <GL/glu.h>
#endif

#include "block/MeshScene.h"
#include "block/MeshStore.h"
#include "mesh/MeshFormat.h"
#include "plot/Picking.h"

namespace korvale::test {

/// A current GL context (the default format: compatibility profile) with a
/// colour + depth framebuffer of the given size bound and the viewport set.
class OffscreenGL {
public:
    explicit OffscreenGL(int width = 800, int height = 600)
    {
        m_surface.setFormat(QSurfaceFormat::defaultFormat());
        m_surface.create();
        m_context.setFormat(QSurfaceFormat::defaultFormat());
        if (!m_context.create() || !m_context.makeCurrent(&m_surface)) return;
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(
            width, height, QOpenGLFramebufferObject::CombinedDepthStencil);
        m_fbo->bind();
        m_context.functions()->glViewport(0, 0, width, height);
    }
    ~OffscreenGL()
    {
        if (m_context.isValid() && m_context.makeCurrent(&m_surface)) m_fbo.reset();
        m_context.doneCurrent();
    }
    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    bool IsValid() const { return m_fbo && m_fbo->isValid(); }
    QOpenGLFramebufferObject& Framebuffer() { return *m_fbo; }

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};

/// A block of Rows x 200 grid points, rows running north (toward -z), columns
/// east, turned by Angle radians as grid convergence turns real sheets.
struct BlockSpec {
    int Slot = 0;
    int Rows = 10;
    double OriginX = 0.0;  // south-west grid point
    double OriginZ = 0.0;
    double Step = 5.0;     // 50 m
    double Angle = 0.0;
    std::function<float(int row, int column)> Height = [](int, int) { return 0.0f; };
    int ConvertedRows = -1;  // -1: all
    /// Cells left out, as an XML tile leaves out its cells without a height;
    /// empty: every cell is a point.
    std::function<bool(int row, int column)> LeftOut;
};

/// Fills slot block.Slot as the loader does: points, colours, row boxes, the
/// counts and the outline (the grid's corners pushed out by half a step).
inline void AddBlock(block::MeshStore& store, const BlockSpec& block)
{
    using mesh::MeshColumns;
    using block::MeshPoint;
    const auto present = [&](int i, int k) { return !block.LeftOut || !block.LeftOut(i, k); };
    int n = 0;
    for (int i = 0; i < block.Rows; ++i)
        for (int k = 0; k < MeshColumns; ++k) n += present(i, k) ? 1 : 0;
    const int slot = block.Slot;
    const bool sparse = n < block.Rows * MeshColumns;
    block::AllocateBlock(store, slot, block.Rows, MeshColumns, n, sparse);
    const double c = std::cos(block.Angle), s = std::sin(block.Angle);
    auto place = [&](double row, double column) {
        const double east = column * block.Step, north = row * block.Step;
        return MeshPoint{static_cast<float>(block.OriginX + east * c - north * s), 0.0f,
                         static_cast<float>(block.OriginZ - north * c - east * s)};
    };
    const int converted = block.ConvertedRows < 0 ? block.Rows : block.ConvertedRows;
    int j = 0, convertedPoints = 0;
    for (int i = 0; i < block.Rows; ++i) {
        if (sparse) store.RowStarts[slot][i] = j;
        block::RowBox& box = store.RowBoxes[slot][i];
        for (int k = 0; k < MeshColumns; ++k) {
            if (!present(i, k)) continue;
            MeshPoint p = place(i, k);
            p.y = block.Height(i, k);
            if (i < converted) store.Points[slot][j] = p;
            const block::Rgb rgb = block::ColorOfHeight(p.y);
            store.Colors[slot][3 * j] = rgb.R;
            store.Colors[slot][3 * j + 1] = rgb.G;
            store.Colors[slot][3 * j + 2] = rgb.B;
            if (sparse) store.PointColumns[slot][j] = k;
            box.Min = {std::min(box.Min.x, p.x), std::min(box.Min.y, p.y), std::min(box.Min.z, p.z)};
            box.Max = {std::max(box.Max.x, p.x), std::max(box.Max.y, p.y), std::max(box.Max.z, p.z)};
            ++j;
        }
        if (i < converted) convertedPoints = j;
    }
    if (sparse) store.RowStarts[slot][block.Rows] = j;
    store.ConvertedCounts[slot] = convertedPoints;
    const double last = MeshColumns - 1;
    store.Outlines[slot] = {place(-0.5, -0.5), place(block.Rows - 0.5, -0.5),
                            place(block.Rows - 0.5, last + 0.5), place(-0.5, last + 0.5)};
    store.LastTab = std::max(store.LastTab, slot);
}

/// count full sheets (999 rows) laid out as neighbouring sheets are, perBand
/// to a band from west to east, bands running north, over one rolling terrain
/// of heights 0 .. 170 units.
inline void AddNeighbouringSheets(block::MeshStore& store, int count, int perBand = 4)
{
    constexpr double Step = 5.0;
    const double width = mesh::MeshColumns * Step, depth = mesh::MaxRowCount * Step;
    for (int n = 0; n < count; ++n) {
        BlockSpec block;
        block.Slot = n;
        block.Rows = mesh::MaxRowCount;
        block.OriginX = (n % perBand) * width;
        block.OriginZ = -(n / perBand) * depth;
        block.Height = [x0 = block.OriginX, z0 = block.OriginZ](int i, int k) {
            const double x = x0 + k * Step, z = z0 - i * Step;
            return static_cast<float>(80.0 + 60.0 * std::sin(x * 0.004) * std::cos(z * 0.003) +
                                      25.0 * std::sin(x * 0.021 + z * 0.017));
        };
        AddBlock(store, block);
    }
}

/// A camera as the plot window sets it up: projection, look-at, viewport.
struct View {
    plot::Mat4 Projection;
    plot::Mat4 ModelView;
    std::array<int, 4> Viewport;
};

/// The window position (x, y from the lower-left corner, z the depth 0..1) of
/// a scene point, in double; Z outside 0..1 or W <= 0 when it is not visible.
struct WindowPos {
    double X = 0, Y = 0, Z = 0, W = 0;
};

inline WindowPos Project(const View& v, double x, double y, double z)
{
    const plot::Mat4 m = plot::Multiply(v.Projection, v.ModelView);
    double clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    WindowPos w;
    w.W = clip[3];
    w.X = v.Viewport[0] + (clip[0] / clip[3] + 1.0) * 0.5 * v.Viewport[2];
    w.Y = v.Viewport[1] + (clip[1] / clip[3] + 1.0) * 0.5 * v.Viewport[3];
    w.Z = clip[2] / clip[3] * 0.5 + 0.5;
    return w;
}

/// One pick in OpenGL selection mode, the way the original viewer picked:
/// gluPickMatrix of a size x size region at (px, py) times the view's
/// projection, the view's look-at, the placeholder name pushed, then draw().
/// Returns glRenderMode's hit count (negative when the buffer overflowed).
template <typename Draw>
GLint SelectInGL(const View& v, double px, double py, double size, GLuint* buffer, GLsizei words, Draw draw)
{
    glSelectBuffer(words, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0xFFFFFF85u);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GLint viewport[4] = {v.Viewport[0], v.Viewport[1], v.Viewport[2], v.Viewport[3]};
    gluPickMatrix(px, py, size, size, viewport);
    glMultMatrixd(v.Projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(v.ModelView.data());
    draw();
    return glRenderMode(GL_RENDER);
}

/// The y a point of the block is drawn at: the sea at 0, the selected block
/// raised.
inline float DrawnY(const block::MeshStore& store, int tab, float y)
{
    const float drawn = block::DrawnHeight(y);
    return tab == store.SelectedTab ? static_cast<float>(static_cast<double>(drawn) + block::SelectedLift) : drawn;
}

}  // namespace korvale::test
