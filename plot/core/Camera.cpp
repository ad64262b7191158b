/*
 * Turns, pans, zooms and frames an orbit camera held entirely in the CameraState that callers pass
 * in. NavigateStep maps the held buttons to a group with its mode and anchor, and ApplyDrag runs
 * the matching operation; KeyStep reaches the same operations from keys. Orbit steps compute the
 * eye from Center, Radius, Theta and Omega, so these must agree with Eye first: FirstDrag marks
 * that they may not, and InitOrbit derives them. Once FirstDrag is clear, drag steps leave the
 * anchors alone, so repeated steps at one pointer position can keep moving the view.
 */
#include "plot/Camera.h"

#include <algorithm>
#include <cmath>

namespace korvale::plot {

namespace {

constexpr double MinZoomRadius = 80.0;
constexpr double CenterViewDistance = 1000.0;
constexpr double KeyPanShare = 0.1;      // of Radius, per Shift+arrow
constexpr double KeyZoomCloser = 0.8;    // Radius factor of Page Up; Page Down undoes it

// Eye := Center + Radius * dir(Theta, Omega).
void PlaceEye(CameraState& c)
{
    const Vec3 dir = OrbitDirection(c.Theta, c.Omega);
    c.Eye.x = c.Center.x + c.Radius * dir.x;
    c.Eye.y = c.Center.y + c.Radius * dir.y;
    c.Eye.z = c.Center.z + c.Radius * dir.z;
}

// Callers set both increments first, since they are added here but not cleared. A single wrap is
// enough for increments below a full turn. With Omega 0.05 and DeltaOmega -0.087 the sum is
// negative, so Omega stays 0.05.
void UpdateAngles(CameraState& c)
{
    c.Theta = c.Theta + c.DeltaTheta;
    if (c.Theta > TwoPiApprox)
        c.Theta -= TwoPiApprox;
    else if (c.Theta < 0.0)
        c.Theta += TwoPiApprox;

    // The eye never reaches or passes the height of the center.
    if (c.Omega + c.DeltaOmega > 0.0) {
        c.Omega = c.Omega + c.DeltaOmega;
        if (c.Omega > HalfPiApprox)
            c.Omega = HalfPiApprox;
        else if (c.Omega < -HalfPiApprox)
            c.Omega = -HalfPiApprox;
    }
}

}  // namespace

Vec3 OrbitDirection(double theta, double omega)
{
    return {std::cos(omega) * std::sin(theta), std::sin(omega), std::cos(omega) * std::cos(theta)};
}

// Radius and Omega are placeholders here: the eye's real distance from Center is about 1413.5 and
// its elevation about 0.785. Setting FirstDrag makes the first drag or key step derive them.
void ResetCamera(CameraState& c)
{
    c.Eye = {0.0, 1000.0, 1000.0};
    c.Center = {0.0, 1.0, 0.0};
    c.Up = {0.0, 1.0, 0.0};
    c.Theta = 0.0;
    c.Omega = 1.0;
    c.Radius = 0.1;
    c.DeltaTheta = 0.0;
    c.DeltaOmega = 0.0;
    c.MaxEyeHeight = 100000.0;

    c.FieldOfView = 45.0;
    c.NearPlane = 1.0;
    c.FarPlane = 2000000.0;
    c.LightPosition = {0.0f, 1.0f, 1.0f, 0.0f};  // w = 0: a direction, not a point
    c.LightAmbient = {0.0f, 0.0f, 0.0f, 1.0f};
    c.LightDiffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    c.LightSpecular = {1.0f, 1.0f, 1.0f, 1.0f};

    c.DragAnchors = {};
    c.FirstDrag = true;
}

void CenterView(CameraState& c, double sceneCenterX, double sceneCenterZ)
{
    c.Center.x = sceneCenterX;
    c.Center.z = sceneCenterZ;
    c.Eye.x = c.Center.x;
    c.Eye.z = c.Center.z + CenterViewDistance;
}

void ComputeOrbitAngles(CameraState& c)
{
    const double dx = c.Eye.x - c.Center.x;
    const double dy = c.Eye.y - c.Center.y;
    const double dz = c.Eye.z - c.Center.z;
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A non-zero dy or dx implies a non-zero r, so neither division can be by zero.
    c.Omega = dy != 0.0 ? std::asin(dy / r) : 0.0;
    c.Theta = dx != 0.0 ? std::asin(dx / r) : 0.0;
    c.Radius = r;
}

void InitOrbit(CameraState& c, int x, int y)
{
    ComputeOrbitAngles(c);
    for (DragAnchor& anchor : c.DragAnchors) anchor = {x, y};
    c.FirstDrag = false;
}

int DragGroup(std::uint32_t shift)
{
    const bool left = (shift & LeftBit) != 0;
    const bool right = (shift & RightBit) != 0;
    // Left and right together must be tested before either alone, or the pair would count as a
    // turn.
    if ((shift & MiddleBit) != 0 || (left && right)) return 0;
    if (left) return 1;
    if (right) return 2;
    return -1;
}

void ApplyDrag(CameraState& c, int ax, int ay, int x, int y, int viewWidth, int viewHeight)
{
    if (c.FirstDrag) InitOrbit(c, x, y);
    const bool shift = (c.NavMode & NavShift) != 0;

    if ((c.NavMode & NavMove) != 0) {
        if (shift) {
            MoveVertical(c, y - ay, viewHeight);
        } else {
            // The product is a double before it is truncated: 30 pixels give
            // exactly 1, 29 give 0.
            constexpr double PanPerPixel = 1.0 / 30;
            // Truncation goes towards zero on both sides, so less than 30 pixels either way does
            // nothing; 45 pixels give 1.5 and count as 1.
            const double a = (ax - x) * PanPerPixel;
            const double b = (ay - y) * PanPerPixel;
            PanView(c, static_cast<int>(a), static_cast<int>(b), viewWidth, viewHeight);
        }
    } else if ((c.NavMode & NavTurn) != 0) {
        // One pixel of displacement turns by 0.01 degree per step.
        c.DeltaTheta = (ax - x) / 100.0 * DegreeApprox;
        c.DeltaOmega = (y - ay) / 100.0 * DegreeApprox;
        if (shift)
            LookAround(c);
        else
            OrbitEye(c);
    } else if ((c.NavMode & NavZoom) != 0) {
        ZoomView(c, y - ay);
    }
}

bool NavigateStep(CameraState& c, std::uint32_t shift, int x, int y, int viewWidth, int viewHeight)
{
    const int group = DragGroup(shift);
    if (group < 0) return false;
    // The mode is built afresh for each step: Shift with the left button gives, by the default
    // tables, group 1, mode 256 + 2 and anchor slot 0.
    c.NavMode = (shift & ShiftBit) != 0 ? NavShift : 0;
    c.NavMode |= static_cast<std::uint32_t>(c.GroupModes[group]);
    const DragAnchor anchor = c.DragAnchors[c.GroupAnchors[group]];
    ApplyDrag(c, anchor.X, anchor.Y, x, y, viewWidth, viewHeight);
    return true;
}

void OrbitEye(CameraState& c)
{
    UpdateAngles(c);
    PlaceEye(c);
}

void LookAround(CameraState& c)
{
    UpdateAngles(c);
    const Vec3 dir = OrbitDirection(c.Theta, c.Omega);
    c.Center.x = c.Eye.x - c.Radius * dir.x;
    c.Center.y = c.Eye.y - c.Radius * dir.y;
    c.Center.z = c.Eye.z - c.Radius * dir.z;
    // With the center moved, this recomputes the eye from it and lands on the same place, within
    // rounding.
    PlaceEye(c);
}

void ZoomView(CameraState& c, double d)
{
    double r = c.Radius + d;
    if (r < MinZoomRadius) r = MinZoomRadius;
    const Vec3 dir = OrbitDirection(c.Theta, c.Omega);
    const Vec3 e{c.Center.x + r * dir.x, c.Center.y + r * dir.y, c.Center.z + r * dir.z};
    // The height is checked before anything is written, so Eye and Radius change together or not
    // at all. From Radius 100, d = -50 gives 80, not 50.
    if (e.y < c.MaxEyeHeight) {
        c.Eye = e;
        c.Radius = r;
    }
}

void MoveVertical(CameraState& c, double d, int viewHeight)
{
    const double s = d * c.Radius / viewHeight;
    c.Eye.y += s;
    c.Center.y += s;
}

void PanView(CameraState& c, int a, int b, int viewWidth, int viewHeight)
{
    const double o = a * c.Radius / viewWidth;
    const double q = b * c.Radius / viewHeight;
    // At Theta 0 phi is pi, so dx is -o and dz is q: positive a shifts towards -x and positive b
    // towards +z.
    const double phi = PiApprox - c.Theta;
    const double dx = std::cos(phi) * o + std::sin(phi) * q;
    const double dz = std::sin(phi) * o - std::cos(phi) * q;
    c.Eye.x += dx;
    c.Center.x += dx;
    c.Eye.z += dz;
    c.Center.z += dz;
}

void KeyStep(CameraState& c, CameraKey key, bool shift, int viewWidth, int viewHeight)
{
    if (c.FirstDrag) InitOrbit(c, c.MouseX, c.MouseY);
    const bool arrow = key != CameraKey::PageUp && key != CameraKey::PageDown;
    if (arrow && shift) {
        // The pixels of a middle drag whose step moves by a tenth of Radius.
        const int across = std::max(1, static_cast<int>(viewWidth * KeyPanShare));
        // At least one pixel, so that a tiny drawing area still moves. A height of 400 gives 40,
        // which PanView turns into 40 / 400 of Radius.
        const int along = std::max(1, static_cast<int>(viewHeight * KeyPanShare));
        const int a = key == CameraKey::Left ? across : key == CameraKey::Right ? -across : 0;
        const int b = key == CameraKey::Up ? along : key == CameraKey::Down ? -along : 0;
        PanView(c, a, b, viewWidth, viewHeight);
        return;
    }
    switch (key) {
    case CameraKey::Left:
    case CameraKey::Right:
        c.DeltaTheta = key == CameraKey::Left ? KeyTurnStep : -KeyTurnStep;
        // Cleared because an earlier drag may have left an increment that OrbitEye would add.
        c.DeltaOmega = 0.0;
        OrbitEye(c);
        break;
    case CameraKey::Up:
    case CameraKey::Down:
        c.DeltaTheta = 0.0;
        c.DeltaOmega = key == CameraKey::Up ? -KeyTurnStep : KeyTurnStep;
        OrbitEye(c);
        break;
    case CameraKey::PageUp:
        // Radius 1000 becomes 800, and Page Down's 0.25 x 800 brings back 1000. A step cut off at
        // 80 is not undone exactly: 90 goes to 80, then to 100.
        ZoomView(c, c.Radius * (KeyZoomCloser - 1.0));
        break;
    case CameraKey::PageDown:
        ZoomView(c, c.Radius * (1.0 / KeyZoomCloser - 1.0));
        break;
    }
}

void FitAll(CameraState& c, const SceneBox& box, double aspect)
{
    const Vec3 center{(box.Min.x + box.Max.x) * 0.5, (box.Min.y + box.Max.y) * 0.5,
                      (box.Min.z + box.Max.z) * 0.5};
    const double hx = (box.Max.x - box.Min.x) * 0.5, hy = (box.Max.y - box.Min.y) * 0.5,
                 hz = (box.Max.z - box.Min.z) * 0.5;
    const double sphere = std::sqrt(hx * hx + hy * hy + hz * hz);

    Vec3 dir = OrbitDirection(c.Theta, c.Omega);
    // Before the first drag the angles may not match the eye, so the direction is taken from the
    // points; an eye on the center falls back to the angles.
    if (c.FirstDrag) {
        const double dx = c.Eye.x - c.Center.x, dy = c.Eye.y - c.Center.y, dz = c.Eye.z - c.Center.z;
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (r > 0.0) dir = {dx / r, dy / r, dz / r};
    }
    const double halfHeight = c.FieldOfView * 0.5 * DegreeApprox;
    const double halfWidth = std::atan(std::tan(halfHeight) * (aspect > 0.0 ? aspect : 1.0));
    const double halfAngle = std::min(halfHeight, halfWidth);
    // At this distance the sphere just touches the sides of the view cone: 45 degrees, aspect 1
    // and a sphere radius of 100 give about 261.
    double distance = halfAngle > 0.0 ? sphere / std::sin(halfAngle) : sphere;
    distance = std::max(distance, MinZoomRadius);

    // Keep the eye below the zoom's ceiling: a lower elevation, same azimuth.
    if (center.y + distance * dir.y >= c.MaxEyeHeight) {
        // The sine that puts the eye at 99 % of the ceiling. It is below the present dir.y, so the
        // square root further down stays real.
        const double sine = (c.MaxEyeHeight * 0.99 - center.y) / distance;
        if (sine > 0.0) {
            double ground = std::sqrt(dir.x * dir.x + dir.z * dir.z);
            Vec3 flat{dir.x, 0.0, dir.z};
            // A vertical direction has no azimuth of its own, so Theta supplies it.
            if (ground == 0.0) {
                flat = {std::sin(c.Theta), 0.0, std::cos(c.Theta)};
                ground = 1.0;
            }
            const double cosine = std::sqrt(1.0 - sine * sine);
            dir = {flat.x / ground * cosine, sine, flat.z / ground * cosine};
        }
    }
    c.Center = center;
    c.Radius = distance;
    c.Eye = {center.x + distance * dir.x, center.y + distance * dir.y, center.z + distance * dir.z};
    // While FirstDrag is set the next step derives the angles anyway. The clamp keeps rounding
    // from leaving asin's domain.
    if (!c.FirstDrag) c.Omega = std::asin(std::clamp(dir.y, -1.0, 1.0));
}

void StoreDragAnchor(CameraState& c, std::uint32_t shift, int x, int y)
{
    const int group = DragGroup(shift);
    if (group < 0) return;
    c.DragAnchors[c.GroupAnchors[group]] = {x, y};
}

void RecordPressModifiers(CameraState& c, std::uint32_t shift)
{
    c.PressModifiers = shift & (ShiftBit | AltBit | CtrlBit | ButtonBits | DoubleClickBit);
}

void LookStraightDown(CameraState& c)
{
    const double dx = c.Eye.x - c.Center.x, dy = c.Eye.y - c.Center.y, dz = c.Eye.z - c.Center.z;
    // Measured from the points because c.Radius may not match them, for instance right after
    // ResetCamera.
    c.Radius = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), MinZoomRadius);
    // A thousandth of a radian off the vertical: the look-at's up (0, 1, 0)
    // stays apart from the view's direction, and north stays at the top.
    c.Theta = 0.0;
    c.Omega = HalfPiApprox - 0.001;
    c.DeltaTheta = c.DeltaOmega = 0.0;
    const Vec3 dir = OrbitDirection(c.Theta, c.Omega);
    c.Eye = {c.Center.x + c.Radius * dir.x, c.Center.y + c.Radius * dir.y, c.Center.z + c.Radius * dir.z};
    c.FirstDrag = false;
}

void RescaleHeights(CameraState& c, double ratio)
{
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return;
    // From x2 to x5 the ratio is 2.5: a center at 40 rises by 60 to 100 and the eye by the same
    // 60, which keeps Radius and the angles valid.
    const double lift = c.Center.y * (ratio - 1.0);
    c.Center.y += lift;
    c.Eye.y += lift;
}

}  // namespace korvale::plot
