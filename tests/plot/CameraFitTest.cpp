// The camera's key steps and its framing of the whole scene, without a
// window. Expected values from the closed forms: a turn keeps the eye's
// height and its distance from the center over the ground, a zoom scales the
// eye's offset, and Fit all puts the eye at the bounding sphere's radius over
// the sine of half the field of view.
#include <gtest/gtest.h>

#include <cmath>

#include "plot/Camera.h"
#include "plot/Picking.h"

namespace korvale::plot {
namespace {

constexpr int ViewWidth = 800;
constexpr int ViewHeight = 600;
// The first step after a reset derives the radius and elevation from the
// eye (0, 1000, 1000) around the center (0, 1, 0).
constexpr double ResetRadius = 1413.5066324570253;  // sqrt(999^2 + 1000^2)
constexpr double ResetOmega = 0.7848979133141151;   // asin(999 / ResetRadius)

CameraState ResetState()
{
    CameraState c;
    ResetCamera(c);
    return c;
}

TEST(CameraKeysTest, EachKeyStepsAsAShortDragInItsDirection)
{
    struct Case {
        CameraKey Key;
        bool Shift;
        Vec3 Eye;
        Vec3 Center;
        double Theta, Omega, Radius;
    };
    const double turn = KeyTurnStep;  // 5 degrees
    const Case cases[] = {
        // A turn to the left raises Theta: the eye swings east, 1000 over the ground from the center.
        {CameraKey::Left, false, {87.15574225814488, 1000.0, 996.1946981345724}, {0, 1, 0}, turn, ResetOmega,
         ResetRadius},
        {CameraKey::Right, false, {-87.15574225814488, 1000.0, 996.1946981345724}, {0, 1, 0},
         TwoPiApprox - turn, ResetOmega, ResetRadius},
        // Up lowers the eye by 5 degrees, as a drag upwards does.
        {CameraKey::Up, false, {0.0, 909.042761178293, 1083.2632846504591}, {0, 1, 0}, 0.0, ResetOmega - turn,
         ResetRadius},
        {CameraKey::Down, false, {0.0, 1.0 + ResetRadius * std::sin(ResetOmega + turn),
                                  ResetRadius * std::cos(ResetOmega + turn)},
         {0, 1, 0}, 0.0, ResetOmega + turn, ResetRadius},
        // Shift moves eye and center a tenth of the radius: left is west, up is south.
        {CameraKey::Left, true, {-141.35066324570252, 1000.0, 1000.0}, {-141.35066324570252, 1.0, 0.0}, 0.0,
         ResetOmega, ResetRadius},
        {CameraKey::Right, true, {141.35066324570252, 1000.0, 1000.0}, {141.35066324570252, 1.0, 0.0}, 0.0,
         ResetOmega, ResetRadius},
        {CameraKey::Up, true, {0.0, 1000.0, 1141.3506632457025}, {0.0, 1.0, 141.35066324570252}, 0.0, ResetOmega,
         ResetRadius},
        {CameraKey::Down, true, {0.0, 1000.0, 858.6493367542975}, {0.0, 1.0, -141.35066324570252}, 0.0,
         ResetOmega, ResetRadius},
        // Page Up: a fifth nearer; Page Down: a quarter farther.
        {CameraKey::PageUp, false, {0.0, 800.2, 800.0}, {0, 1, 0}, 0.0, ResetOmega, 0.8 * ResetRadius},
        {CameraKey::PageDown, false, {0.0, 1249.75, 1250.0}, {0, 1, 0}, 0.0, ResetOmega, 1.25 * ResetRadius},
    };
    // Positions to 1e-4 units: the camera turns and pans with its own pi,
    // 1.8e-8 short of the real one, which over 1000 units moves the eye
    // 4e-5 from the closed form.
    constexpr double Units = 1e-4;
    for (const Case& k : cases) {
        CameraState c = ResetState();
        KeyStep(c, k.Key, k.Shift, ViewWidth, ViewHeight);
        const auto name = [&] { return std::to_string(static_cast<int>(k.Key)) + (k.Shift ? " shift" : ""); };
        EXPECT_FALSE(c.FirstDrag) << name();
        EXPECT_NEAR(c.Eye.x, k.Eye.x, Units) << name();
        EXPECT_NEAR(c.Eye.y, k.Eye.y, Units) << name();
        EXPECT_NEAR(c.Eye.z, k.Eye.z, Units) << name();
        EXPECT_NEAR(c.Center.x, k.Center.x, Units) << name();
        EXPECT_NEAR(c.Center.y, k.Center.y, Units) << name();
        EXPECT_NEAR(c.Center.z, k.Center.z, Units) << name();
        EXPECT_NEAR(c.Theta, k.Theta, 1e-12) << name();
        EXPECT_NEAR(c.Omega, k.Omega, 1e-12) << name();
        EXPECT_NEAR(c.Radius, k.Radius, 1e-9) << name();
    }
}

TEST(CameraKeysTest, PageDownUndoesPageUpAndZoomKeepsItsLimits)
{
    CameraState c = ResetState();
    KeyStep(c, CameraKey::PageUp, false, ViewWidth, ViewHeight);
    KeyStep(c, CameraKey::PageDown, false, ViewWidth, ViewHeight);
    EXPECT_NEAR(c.Radius, ResetRadius, 1e-9);
    for (int i = 0; i < 40; ++i) KeyStep(c, CameraKey::PageUp, false, ViewWidth, ViewHeight);
    EXPECT_EQ(c.Radius, 80.0);  // no nearer than a zoom drag goes
    for (int i = 0; i < 80; ++i) KeyStep(c, CameraKey::PageDown, false, ViewWidth, ViewHeight);
    EXPECT_LT(c.Eye.y, c.MaxEyeHeight);
}

// Where a scene point lands in normalised device coordinates, x and y in
// -1 .. 1 when on screen.
std::array<double, 2> Ndc(const CameraState& c, double aspect, double x, double y, double z)
{
    const Mat4 m = Multiply(Perspective(c.FieldOfView, aspect, c.NearPlane, c.FarPlane),
                            LookAt(c.Eye.x, c.Eye.y, c.Eye.z, c.Center.x, c.Center.y, c.Center.z, c.Up.x,
                                   c.Up.y, c.Up.z));
    const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
    return {(m[0] * x + m[4] * y + m[8] * z + m[12]) / w, (m[1] * x + m[5] * y + m[9] * z + m[13]) / w};
}

TEST(FitAllTest, TheBoundingSphereFillsTheNarrowerFieldOfView)
{
    // A sheet of 1000 x 5000 units seen from the reset camera's direction:
    // the sphere's radius 2549.51 over sin(22.5 degrees) = 6662.19.
    CameraState c = ResetState();
    const SceneBox box{{0.0, 0.0, -5000.0}, {1000.0, 0.0, 0.0}};
    const double aspect = 913.0 / 733.0;
    FitAll(c, box, aspect);
    EXPECT_NEAR(c.Radius, 6662.190089207506, 1e-6);
    EXPECT_NEAR(c.Center.x, 500.0, 1e-12);
    EXPECT_NEAR(c.Center.z, -2500.0, 1e-12);
    EXPECT_NEAR(c.Eye.x, 500.0, 1e-9);
    EXPECT_NEAR(c.Eye.y, 4708.522582274227, 1e-6);
    EXPECT_NEAR(c.Eye.z, 2213.2358180923193, 1e-6);
    EXPECT_TRUE(c.FirstDrag);  // the next drag derives its angles from this eye
    for (double x : {0.0, 1000.0})
        for (double z : {-5000.0, 0.0}) {
            const auto p = Ndc(c, aspect, x, 0.0, z);
            EXPECT_LE(std::abs(p[0]), 1.0) << x << "," << z;
            EXPECT_LE(std::abs(p[1]), 1.0) << x << "," << z;
        }

    // A tall, narrow window: the horizontal field of view is the narrower.
    CameraState tall = ResetState();
    FitAll(tall, box, 0.5);
    const double halfWidth = std::atan(std::tan(22.5 * DegreeApprox) * 0.5);
    EXPECT_NEAR(tall.Radius, 2549.5097567963926 / std::sin(halfWidth), 1e-6);
}

TEST(FitAllTest, AfterADragTheAnglesStayAndTheEyeKeepsBelowTheZoomCeiling)
{
    CameraState c = ResetState();
    KeyStep(c, CameraKey::Left, false, ViewWidth, ViewHeight);  // Theta 5 degrees, FirstDrag cleared
    const double theta = c.Theta;
    FitAll(c, {{-100.0, 0.0, -100.0}, {100.0, 10.0, 100.0}}, 1.0);
    EXPECT_EQ(c.Theta, theta);
    EXPECT_NEAR(c.Omega, ResetOmega, 1e-12);
    const Vec3 dir = OrbitDirection(c.Theta, c.Omega);
    EXPECT_NEAR(c.Eye.x - c.Center.x, c.Radius * dir.x, 1e-9);
    EXPECT_NEAR(c.Eye.z - c.Center.z, c.Radius * dir.z, 1e-9);

    // 400 km of blocks: the eye stays below 100000 units, lower over the
    // ground, and the whole scene is still in view.
    const SceneBox wide{{0.0, 0.0, -400000.0}, {4000.0, 300.0, 0.0}};
    FitAll(c, wide, 1.0);
    EXPECT_LT(c.Eye.y, c.MaxEyeHeight);
    EXPECT_LT(c.Omega, ResetOmega);
    EXPECT_GT(c.Omega, 0.0);
    for (double x : {0.0, 4000.0})
        for (double z : {-400000.0, 0.0}) {
            const auto p = Ndc(c, 1.0, x, 0.0, z);
            EXPECT_LE(std::abs(p[0]), 1.0) << x << "," << z;
            EXPECT_LE(std::abs(p[1]), 1.0) << x << "," << z;
        }
    // A zoom step is still taken.
    const double radius = c.Radius;
    KeyStep(c, CameraKey::PageUp, false, ViewWidth, ViewHeight);
    EXPECT_LT(c.Radius, radius);
}

}  // namespace
}  // namespace korvale::plot
