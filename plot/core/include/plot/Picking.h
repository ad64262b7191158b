// Picking on the CPU with OpenGL's own rule for points in selection mode, the
// few matrices (GLU's perspective, look-at and pick matrix) that the view and
// the pick pass share, so that what is drawn and what is picked agree, and the
// clip volume test that skips whole boxes in frames and picks alike.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/Vector3.h"

namespace korvale::plot {

/// A 4 x 4 matrix in column-major order, as glLoadMatrixd takes it:
/// element (row r, column c) is at index c * 4 + r.
using Mat4 = std::array<double, 16>;

/// The identity matrix.
Mat4 IdentityMatrix();

/// a * b: the matrix that applies b first, then a (as glMultMatrixd(b) onto a).
Mat4 Multiply(const Mat4& a, const Mat4& b);

/// The matrix gluPerspective multiplies onto the current one.
/// fovyDeg: vertical field of view in degrees; aspect: width / height;
/// zNear, zFar: positive distances to the clipping planes.
/// Where gluPerspective does nothing (zFar == zNear, sin(fovy / 2) == 0 or
/// aspect == 0) the identity is returned.
Mat4 Perspective(double fovyDeg, double aspect, double zNear, double zFar);

/// The matrix gluLookAt multiplies onto the current one: eye at (ex, ey, ez)
/// looking at (cx, cy, cz), with (ux, uy, uz) pointing up. The same steps as
/// GLU (normalise forward, side = forward x up normalised, up = side x
/// forward), evaluated in double. A zero-length forward or side vector is left
/// as it is, as GLU does.
Mat4 LookAt(double ex, double ey, double ez, double cx, double cy, double cz,
            double ux, double uy, double uz);

/// The matrix gluPickMatrix multiplies onto the current one: maps the w x h
/// pixel region centered on window position (x, y) (y from the bottom) onto the
/// whole clip volume; viewport is x, y, width, height in pixels. Translate,
/// then scale, as GLU does. A region with w <= 0 or h <= 0 gives the identity
/// (GLU does nothing then).
Mat4 PickMatrix(double x, double y, double w, double h, const std::array<int, 4>& viewport);

/// The matrix that scales x, y and z by the factors given (glScaled).
Mat4 ScaleMatrix(double x, double y, double z);

/// The clip volume of a clip matrix (projection times model-view, perhaps a
/// pick matrix in front): the six planes -w <= x, y, z <= w, as rows in scene
/// space, so a point (p, 1) is inside when every dot product is >= 0.
class ViewVolume {
public:
    explicit ViewVolume(const Mat4& clipFromScene);

    /// False only when no point of the axis-aligned box (scene units) can be
    /// inside: all 8 corners lie outside one plane. A true result says
    /// nothing more; the box must be looked into.
    bool MayContain(const base::Box3<float>& box) const noexcept;

private:
    std::array<std::array<double, 4>, 6> m_planes{};
};

/// One point found under the pointer.
struct Hit {
    std::uint32_t Name = 0;  // the selection name the point was tested with
    double Depth = 0.0;      // window z, 0 at the near plane .. 1 at the far plane
};

/// One pick pass: tests points against the pick volume of clipFromScene (the
/// pick matrix times the projection times the camera's look-at) exactly as
/// OpenGL selection mode tests a point, and keeps the one nearest to the eye.
/// Evaluated in double.
class PickPass {
public:
    explicit PickPass(const Mat4& clipFromScene);

    /// Tests what follows through model first (clipFromScene * model): the
    /// points of a block placed in the scene by model; the identity puts
    /// back the scene's own. Hits keep comparing by the same depth.
    void SetModel(const Mat4& model);

    /// False only when no point of the axis-aligned box (scene units) can be
    /// in the pick volume (ViewVolume::MayContain). A true result says
    /// nothing about a hit; it only means the box must be looked into.
    bool BoxMayHit(const base::Box3<float>& box) const noexcept { return m_volume.MayContain(box); }

    /// Tests the point (x, y, z) in scene units: with c = clipFromScene *
    /// (x, y, z, 1) it is hit when -w <= x_c, y_c, z_c <= w (w = c's w). Its
    /// depth is (z_c / w_c) * 0.5 + 0.5, for the depth range 0 .. 1.
    void TestPoint(float x, float y, float z, std::uint32_t name) noexcept
    {
        // Inline: a pick tests thousands of points, nearly all of them misses.
        const double px = x, py = y, pz = z;
        const Mat4& m = m_clip;
        const double wc = m[3] * px + m[7] * py + m[11] * pz + m[15];
        // w <= 0 is behind the eye (or on its plane, where the depth has no value).
        if (!(wc > 0.0)) return;
        const double xc = m[0] * px + m[4] * py + m[8] * pz + m[12];
        if (!(xc >= -wc && xc <= wc)) return;
        const double yc = m[1] * px + m[5] * py + m[9] * pz + m[13];
        if (!(yc >= -wc && yc <= wc)) return;
        const double zc = m[2] * px + m[6] * py + m[10] * pz + m[14];
        if (!(zc >= -wc && zc <= wc)) return;
        Record(name, (zc / wc) * 0.5 + 0.5);
    }

    /// Whether any tested point was hit.
    bool HasHit() const noexcept { return m_hitCount > 0; }
    /// The hit nearest to the eye (smallest depth); of equally near hits the
    /// first tested. Only meaningful when HasHit().
    const Hit& Best() const noexcept { return m_best; }
    /// How many tested points were hit.
    std::size_t HitCount() const noexcept { return m_hitCount; }

    /// Keeps every hit in test order from now on (for checks against
    /// selection mode; off by default, so a pick allocates nothing).
    void KeepAllHits() { m_keepAll = true; }
    /// Every hit since KeepAllHits(), in test order.
    const std::vector<Hit>& AllHits() const noexcept { return m_all; }

private:
    void Record(std::uint32_t name, double depth) noexcept;

    Mat4 m_sceneClip;
    Mat4 m_clip;
    ViewVolume m_volume;
    Hit m_best;
    std::size_t m_hitCount = 0;
    bool m_keepAll = false;
    std::vector<Hit> m_all;
};

}  // namespace korvale::plot
