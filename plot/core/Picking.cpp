/*
 * Builds GL-style view, projection and pick matrices, and keeps the hits of a pick made through
 * them. Matrices are column-major and act on column vectors, so Multiply(a, b) applies b first. A
 * PickPass starts from the scene's clip matrix, SetModel derives the matrix and planes for one
 * model, ViewVolume rules out boxes that cannot be seen, and Record keeps the nearest hit. A model
 * with its own transform needs SetModel before it is tested.
 */
#include "plot/Picking.h"

#include <cmath>

namespace korvale::plot {

namespace {

// GLU's value of pi; the perspective's angle is formed with it.
constexpr double GluPi = 3.14159265358979323846;

// Element (row r, column c) of a column-major matrix.
constexpr int At(int r, int c) { return c * 4 + r; }

void Normalize(double v[3])
{
    const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (r == 0.0) return;
    v[0] /= r;
    v[1] /= r;
    v[2] /= r;
}

// out must not be a or b, since it is written while both are still being read.
void Cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

Mat4 IdentityMatrix()
{
    Mat4 m{};
    m[At(0, 0)] = m[At(1, 1)] = m[At(2, 2)] = m[At(3, 3)] = 1.0;
    return m;
}

Mat4 Multiply(const Mat4& a, const Mat4& b)
{
    Mat4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[At(r, c)] = a[At(r, 0)] * b[At(0, c)] + a[At(r, 1)] * b[At(1, c)] +
                          a[At(r, 2)] * b[At(2, c)] + a[At(r, 3)] * b[At(3, c)];
        }
    }
    return m;
}

Mat4 Perspective(double fovyDeg, double aspect, double zNear, double zFar)
{
    const double radians = fovyDeg / 2 * GluPi / 180;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    Mat4 m = IdentityMatrix();
    if (deltaZ == 0 || sine == 0 || aspect == 0) return m;
    const double cotangent = std::cos(radians) / sine;
    m[At(0, 0)] = cotangent / aspect;
    m[At(1, 1)] = cotangent;
    m[At(2, 2)] = -(zFar + zNear) / deltaZ;
    // Makes w equal to -z, the distance ahead of the eye; after the division by w the near plane
    // lands at -1 and the far plane at 1.
    m[At(3, 2)] = -1;
    m[At(2, 3)] = -2 * zNear * zFar / deltaZ;
    m[At(3, 3)] = 0;
    return m;
}

Mat4 LookAt(double ex, double ey, double ez, double cx, double cy, double cz,
            double ux, double uy, double uz)
{
    double forward[3] = {cx - ex, cy - ey, cz - ez};
    double up[3] = {ux, uy, uz};
    double side[3];
    Normalize(forward);
    Cross(forward, up, side);
    Normalize(side);
    // Side and forward are perpendicular unit vectors, so the new up needs no normalizing. The
    // given up only has to be apart from the line of sight, or side would be zero.
    Cross(side, forward, up);

    Mat4 m = IdentityMatrix();
    for (int c = 0; c < 3; ++c) {
        m[At(0, c)] = side[c];
        m[At(1, c)] = up[c];
        m[At(2, c)] = -forward[c];
    }
    // Then the translation by -eye, as GLU appends it.
    for (int r = 0; r < 3; ++r) {
        m[At(r, 3)] = m[At(r, 0)] * -ex + m[At(r, 1)] * -ey + m[At(r, 2)] * -ez;
    }
    return m;
}

// Magnifies w by h pixels around (x, y) to fill the clip volume: in a viewport from 0 to 800, x =
// 410 and w = 10 give scale 80 and shift -2, which takes 410 to 0.
Mat4 PickMatrix(double x, double y, double w, double h, const std::array<int, 4>& viewport)
{
    Mat4 m = IdentityMatrix();
    if (w <= 0 || h <= 0) return m;
    // Translate, then scale: the scale sits on the diagonal, the translation in
    // the last column, unscaled.
    m[At(0, 3)] = (viewport[2] - 2 * (x - viewport[0])) / w;
    m[At(1, 3)] = (viewport[3] - 2 * (y - viewport[1])) / h;
    m[At(0, 0)] = viewport[2] / w;
    m[At(1, 1)] = viewport[3] / h;
    return m;
}

Mat4 ScaleMatrix(double x, double y, double z)
{
    Mat4 m = IdentityMatrix();
    m[At(0, 0)] = x;
    m[At(1, 1)] = y;
    m[At(2, 2)] = z;
    return m;
}

ViewVolume::ViewVolume(const Mat4& clip)
{
    for (int axis = 0; axis < 3; ++axis) {
        for (int c = 0; c < 4; ++c) {
            const double w = clip[At(3, c)];
            const double v = clip[At(axis, c)];
            // A point is inside when -w <= v <= w, that is when w + v and w - v are both
            // non-negative; each sum of matrix rows is therefore one plane.
            m_planes[2 * axis][c] = w + v;
            m_planes[2 * axis + 1][c] = w - v;
        }
    }
}

// False means that the box lies wholly outside one plane. True is no proof of visibility: a box
// beyond a corner of the volume can pass every plane.
bool ViewVolume::MayContain(const base::Box3<float>& box) const noexcept
{
    const float min[3] = {box.Min.x, box.Min.y, box.Min.z};
    const float max[3] = {box.Max.x, box.Max.y, box.Max.z};
    double center[3], half[3];
    for (int i = 0; i < 3; ++i) {
        center[i] = (static_cast<double>(min[i]) + max[i]) * 0.5;
        half[i] = (static_cast<double>(max[i]) - min[i]) * 0.5;
    }
    for (const auto& p : m_planes) {
        // The corner farthest inside the plane: if even it is outside, all are.
        double reach = p[3];
        double size = std::abs(p[3]);
        for (int i = 0; i < 3; ++i) {
            reach += p[i] * center[i] + std::abs(p[i]) * half[i];
            size += std::abs(p[i]) * (std::abs(center[i]) + half[i]);
        }
        // A little slack so that rounding never rejects a box with a point
        // that the exact test (PickPass::TestPoint, or the GL) would take.
        if (reach < -1e-9 * size) return false;
    }
    return true;
}

PickPass::PickPass(const Mat4& clipFromScene)
    : m_sceneClip(clipFromScene), m_clip(clipFromScene), m_volume(clipFromScene)
{
}

void PickPass::SetModel(const Mat4& model)
{
    // Starts from the scene matrix each time, so models do not accumulate; the planes are then in
    // the model's own coordinates.
    m_clip = Multiply(m_sceneClip, model);
    m_volume = ViewVolume(m_clip);
}

void PickPass::Record(std::uint32_t name, double depth) noexcept
{
    const Hit hit{name, depth};
    // The strict comparison keeps the first of equally deep hits.
    if (m_hitCount == 0 || hit.Depth < m_best.Depth) m_best = hit;
    ++m_hitCount;
    if (m_keepAll) m_all.push_back(hit);
}

}  // namespace korvale::plot
